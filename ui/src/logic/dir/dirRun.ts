// What a folder comparison sends and what it leaves in the history.
import type { DirDiffArgs, DirDiffCounts, DirDiffResult } from '../../api/types'

export const DIR_HISTORY_KIND = 'dir'

// The command's arguments for two roots; null while a root is empty (nothing
// to compare yet).
export function folderArgs(left: string, right: string, ignorePatterns: string[]): DirDiffArgs | null {
  if (!left || !right) return null
  return { left_path: left, right_path: right, options: { size_tolerance: 0, ignore_patterns: ignorePatterns } }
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
