// One run of the folder comparison and what follows it: show the result,
// then record it (recent pair, then history). Runs are not sequenced; the
// answer of a run that a newer one superseded is dropped.
import type { DirDiffArgs, DirDiffCounts, DirDiffResult } from '../../api/types'
import { LatestOnly } from '../latest'
import { recordComparison, type RecordServices } from '../record'

export interface FolderRunServices extends RecordServices {
  diffDirs(args: DirDiffArgs): Promise<DirDiffResult>
  reportError(failure: unknown): void
}

export interface FolderRunView {
  setLoading(loading: boolean): void
  showResult(result: DirDiffResult): void
}

const NO_COUNTS: DirDiffCounts = { same: 0, changed: 0, added: 0, removed: 0, total_compared: 0 }

// A result without counts reads as all zero.
export function countsOf(result: DirDiffResult | null): DirDiffCounts {
  return result?.counts ?? NO_COUNTS
}

// The history entry's result: stored data in one fixed wording whatever the
// language, not a text of the interface.
export function historyResult(counts: DirDiffCounts): string {
  return `${counts.changed} 改 / ${counts.added} 增 / ${counts.removed} 删`
}

// The ignore field: glob patterns separated by ";", each trimmed, empty
// pieces dropped.
export function splitIgnorePatterns(text: string): string[] {
  return text
    .split(';')
    .map((p) => p.trim())
    .filter((p) => p.length > 0)
}

// The ignore field's last committed text, kept for the session so that the
// next folder comparison starts with it.
let ignoreText = ''

export function rememberIgnoreText(text: string): void {
  ignoreText = text
}

export function rememberedIgnoreText(): string {
  return ignoreText
}

export class FolderRunner {
  private readonly latest = new LatestOnly()

  constructor(
    private readonly services: FolderRunServices,
    private readonly view: FolderRunView,
  ) {}

  async run(left: string, right: string, ignorePatterns: string[]): Promise<void> {
    if (!left || !right) return
    const ticket = this.latest.begin()
    const current = () => this.latest.isCurrent(ticket)
    this.view.setLoading(true)
    try {
      const reply = await this.services.diffDirs({
        left_path: left,
        right_path: right,
        options: { size_tolerance: 0, ignore_patterns: ignorePatterns },
      })
      if (!current()) return
      this.view.showResult(reply)
      this.view.setLoading(false)
      await recordComparison(this.services, 'dir', left, right, historyResult(countsOf(reply)))
    } catch (failure) {
      if (current()) this.services.reportError(failure)
    } finally {
      if (current()) this.view.setLoading(false)
    }
  }
}
