// The views as entries of the browser's history (the browser host): every
// move pushes an entry, Back and Forward restore one, and a move the user
// declines (work would be lost) is undone by stepping back to where the page
// was. The page itself is never left.

export interface HistoryLike {
  readonly state: unknown
  pushState(data: unknown, unused: string): void
  replaceState(data: unknown, unused: string): void
  go(delta: number): void
}

interface Entry<S> {
  sidelaneIndex: number
  snapshot: S
}

function isEntry<S>(value: unknown): value is Entry<S> {
  return typeof value === 'object' && value !== null && typeof (value as Entry<S>).sidelaneIndex === 'number'
}

export class ViewHistory<S> {
  private index = 0

  constructor(
    private readonly history: HistoryLike,
    private readonly restore: (snapshot: S) => void,
    private readonly mayLeave: () => Promise<boolean>,
  ) {}

  // The entry the page starts on.
  start(snapshot: S): void {
    this.index = 0
    this.history.replaceState({ sidelaneIndex: 0, snapshot } satisfies Entry<S>, '')
  }

  // A move made in the page.
  record(snapshot: S): void {
    this.index += 1
    this.history.pushState({ sidelaneIndex: this.index, snapshot } satisfies Entry<S>, '')
  }

  // Back or Forward; `state` is the popstate event's.
  async popped(state: unknown): Promise<void> {
    if (!isEntry<S>(state)) return
    // The step back after a declined move lands on the entry shown: no move.
    if (state.sidelaneIndex === this.index) return
    if (!(await this.mayLeave())) {
      this.history.go(this.index - state.sidelaneIndex)
      return
    }
    this.index = state.sidelaneIndex
    this.restore(state.snapshot)
  }
}
