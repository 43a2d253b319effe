// What the home page's start buttons and recent rows lead to.
import type { HistoryEntry } from '../../api/types'
import type { TextKey } from '../../i18n'
import { parentFolder } from '../../stores/picker'
import { MERGE_HISTORY_KIND, splitMergeHistory } from '../merge/threeWay'

export interface HomePaths {
  base: string
  left: string
  right: string
}

// The three-way merge needs all three files; the names of those not chosen
// yet, in the order of the card.
export function missingMergePaths(paths: HomePaths): TextKey[] {
  const names: [keyof HomePaths, TextKey][] = [
    ['base', 'pathBase'],
    ['left', 'pathLeft'],
    ['right', 'pathRight'],
  ]
  return names.filter(([side]) => !paths[side]).map(([, name]) => name)
}

export type RecentTarget =
  | { kind: 'dir' | 'text'; left: string; right: string }
  | { kind: 'three'; base: string; left: string; right: string }

// A merge entry holds the base as its left path and "left + right" as its
// right path; null when that cannot be split in exactly one way.
export function recentTarget(entry: Pick<HistoryEntry, 'kind' | 'left_path' | 'right_path'>): RecentTarget | null {
  if (entry.kind === MERGE_HISTORY_KIND) {
    const revisions = splitMergeHistory(entry.right_path)
    return revisions && { kind: 'three', base: entry.left_path, left: revisions[0], right: revisions[1] }
  }
  return { kind: entry.kind === 'dir' ? 'dir' : 'text', left: entry.left_path, right: entry.right_path }
}

// Where the picker of one row of the card opens: the folder of the path
// chosen on the other side (the left one's for the right and the base), else
// of the row's own path; '' leaves it to the picker. A typed path that is not
// absolute says nothing about a folder.
export function pickerStart(row: keyof HomePaths, paths: HomePaths): string {
  const order: Record<keyof HomePaths, string[]> = {
    left: [paths.right, paths.base, paths.left],
    right: [paths.left, paths.base, paths.right],
    base: [paths.left, paths.right, paths.base],
  }
  const from = order[row].find((p) => p.startsWith('/'))
  return from ? parentFolder(from) : ''
}
