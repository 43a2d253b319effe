// One run of the text comparison and what follows it: show the result,
// record it (recent pair, then history), then go to the first hunk. Runs are
// not sequenced; the answer of a run that a newer one superseded is dropped.
import type { DiffTextArgs, DiffTextResult } from '../api/types'
import { LatestOnly } from './latest'

export interface RunServices {
  diffText(args: DiffTextArgs): Promise<DiffTextResult>
  addRecent(left: string, right: string): Promise<unknown>
  addHistory(kind: string, left: string, right: string, result: string): Promise<unknown>
  reportError(failure: unknown): void
  // Resolves once the screen shows the stored result.
  afterRender(): Promise<void>
}

export interface RunView {
  setLoading(loading: boolean): void
  showResult(result: DiffTextResult): void
  goToFirstHunk(): void
}

export function historyResult(hunkCount: number): string {
  return `${hunkCount} 处差异`
}

export class ComparisonRunner {
  private readonly latest = new LatestOnly()

  constructor(
    private readonly services: RunServices,
    private readonly view: RunView,
  ) {}

  async run(args: DiffTextArgs & { options: NonNullable<DiffTextArgs['options']> }): Promise<void> {
    const { left_path: left, right_path: right } = args
    if (!left || !right) return
    const ticket = this.latest.begin()
    const current = () => this.latest.isCurrent(ticket)
    this.view.setLoading(true)
    try {
      const reply = await this.services.diffText(args)
      if (!current()) return
      this.view.showResult(reply)
      this.view.setLoading(false)
      await this.services.addRecent(left, right)
      try {
        await this.services.addHistory('text', left, right, historyResult(reply.hunk_count))
      } catch {
        // the history is a convenience; the comparison stands without it
      }
      await this.services.afterRender()
      if (current() && reply.hunk_count > 0) this.view.goToFirstHunk()
    } catch (failure) {
      if (current()) this.services.reportError(failure)
    } finally {
      if (current()) this.view.setLoading(false)
    }
  }
}
