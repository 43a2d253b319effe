// One run of the text comparison and what follows it: show the result,
// record it (recent pair, then history), then go to the first hunk. Runs are
// not sequenced; the answer of a run that a newer one superseded is dropped.
// A run still out when the view goes away is recorded when it finishes and
// its result dropped; nothing of it is shown or reported any more.
import { textOf } from '../api/errors'
import type { DiffTextArgs, DiffTextResult } from '../api/types'
import { LatestOnly } from './latest'
import { recordComparison, type RecordServices } from './record'

export interface RunServices extends RecordServices {
  diffText(args: DiffTextArgs): Promise<DiffTextResult>
  reportError(failure: unknown): void
  // Resolves once the screen shows the stored result.
  afterRender(): Promise<void>
}

export interface RunView {
  setLoading(loading: boolean): void
  showResult(result: DiffTextResult): void
  // The comparison itself failed: its message, for the body to show where
  // there is no result.
  showFailure(message: string): void
  goToFirstHunk(): void
}

// The history entry's result: stored data in one fixed wording whatever the
// language, not a text of the interface.
export function historyResult(hunkCount: number): string {
  return `${hunkCount} 处差异`
}

export interface RunChoice {
  // Asked once the answer is in, before it replaces what is shown; false
  // keeps the screen as it is and drops the answer unrecorded.
  mayShow?: () => Promise<boolean>
  // Called when mayShow said no.
  declined?: () => void
  // Called when the comparison itself failed (before it is reported).
  failed?: () => void
}

export class ComparisonRunner {
  private readonly latest = new LatestOnly()
  private left = false

  constructor(
    private readonly services: RunServices,
    private readonly view: RunView,
  ) {}

  // The view is gone: a run still out only records what it finds.
  leave(): void {
    this.left = true
  }

  async run(args: DiffTextArgs & { options: NonNullable<DiffTextArgs['options']> }, choice: RunChoice = {}): Promise<void> {
    const { left_path: left, right_path: right } = args
    // One empty side is an empty file (an entry a folder holds on one side only).
    if (!left && !right) return
    const ticket = this.latest.begin()
    const current = () => this.latest.isCurrent(ticket) && !this.left
    this.view.setLoading(true)
    let reply: DiffTextResult
    try {
      reply = await this.services.diffText(args)
    } catch (failure) {
      if (current()) {
        choice.failed?.()
        this.services.reportError(failure)
        this.view.showFailure(textOf(failure))
        this.view.setLoading(false)
      }
      return
    }
    const record = () => recordComparison(this.services, 'text', left, right, historyResult(reply.hunk_count))
    if (this.left && this.latest.isCurrent(ticket)) {
      await record().catch(() => {})
      return
    }
    try {
      if (!current()) return
      if (choice.mayShow) {
        this.view.setLoading(false)
        const show = await choice.mayShow()
        if (!current()) return
        if (!show) {
          choice.declined?.()
          return
        }
      }
      this.view.showResult(reply)
      this.view.setLoading(false)
      await record()
      await this.services.afterRender()
      if (current() && reply.hunk_count > 0) this.view.goToFirstHunk()
    } catch (failure) {
      if (current()) this.services.reportError(failure)
    } finally {
      if (current()) this.view.setLoading(false)
    }
  }
}
