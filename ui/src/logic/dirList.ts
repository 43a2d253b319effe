// The folder view's list: which entries are shown (differences-only switch,
// path filter, collapsed folders), how a row looks, and which files a row
// opens. A result can hold 400,000 entries, so what does not change between
// keystrokes is worked out once per result (indexEntries) and each change of
// the filter is one pass of cheap checks.
import type { DirDiffEntry, DirFileMeta, DirStatus } from '../api/types'
import { fileSize, shortDate } from './format'

export const DIR_ROW_HEIGHT = 26
export const DIR_HEADER_HEIGHT = 22

// Facts about a result's entries that hold for every filter.
export interface DirIndex {
  entries: readonly DirDiffEntry[]
  lowerPaths: readonly string[]
  isDir: Uint8Array
  // The index of the nearest ancestor folder that is itself an entry, -1 for
  // none (top level, or every ancestor left out by an ignore pattern).
  parent: Int32Array
}

export function entryIsDir(entry: DirDiffEntry): boolean {
  return entry.left ? entry.left.is_dir : (entry.right?.is_dir ?? false)
}

export function indexEntries(entries: readonly DirDiffEntry[]): DirIndex {
  const n = entries.length
  const lowerPaths = new Array<string>(n)
  const isDir = new Uint8Array(n)
  const parent = new Int32Array(n).fill(-1)
  const folderIndex = new Map<string, number>()
  for (let i = 0; i < n; i++) {
    const path = entries[i].rel_path
    lowerPaths[i] = path.toLowerCase()
    if (entryIsDir(entries[i])) {
      isDir[i] = 1
      folderIndex.set(path, i)
    }
    // A folder's path is a prefix of its children's, so it sorts before
    // them: every ancestor is already in the map.
    for (let cut = path.lastIndexOf('/'); cut > 0; cut = path.lastIndexOf('/', cut - 1)) {
      const found = folderIndex.get(path.slice(0, cut))
      if (found !== undefined) {
        parent[i] = found
        break
      }
    }
  }
  return { entries, lowerPaths, isDir, parent }
}

export interface ListFilter {
  differencesOnly: boolean
  text: string
  // Relative paths of collapsed folders.
  collapsed: ReadonlySet<string>
}

// Indexes of the shown entries, in result order. An entry is shown when it
// passes the switch and the filter (case-insensitive plain text in its
// relative path) and no shown folder above it is collapsed.
export function visibleEntries(index: DirIndex, filter: ListFilter): Int32Array {
  const { entries, lowerPaths, isDir, parent } = index
  const n = entries.length
  const needle = filter.text.toLowerCase()
  const collapsed = filter.collapsed
  // hides[i]: entry i is, or lies below, a shown collapsed folder.
  const hides = collapsed.size > 0 ? new Uint8Array(n) : null
  const out = new Int32Array(n)
  let count = 0
  for (let i = 0; i < n; i++) {
    const p = parent[i]
    const hiddenAbove = hides !== null && p >= 0 && hides[p] === 1
    const passes =
      !(filter.differencesOnly && entries[i].status === 'same') && (needle === '' || lowerPaths[i].includes(needle))
    if (hides !== null && (hiddenAbove || (passes && isDir[i] === 1 && collapsed.has(entries[i].rel_path))))
      hides[i] = 1
    if (passes && !hiddenAbove) out[count++] = i
  }
  return out.subarray(0, count)
}

// ---- how a row looks ----

export const STATUS_MARK: Record<DirStatus, string> = {
  same: '·',
  changed: 'M',
  added: '+',
  removed: '\u2212',
  type_changed: '≠',
}

export const STATUS_CLASS: Record<DirStatus, string> = {
  same: '',
  changed: 'dirtree-row--changed',
  added: 'dirtree-row--added',
  removed: 'dirtree-row--removed',
  type_changed: 'dirtree-row--changed',
}

// Left padding: 10 px, and 14 px more for every level below the top.
export function indentPx(relPath: string): number {
  let depth = 1
  for (let i = relPath.indexOf('/'); i >= 0; i = relPath.indexOf('/', i + 1)) depth++
  return 10 + (depth - 1) * 14
}

export function lastPart(relPath: string): string {
  return relPath.slice(relPath.lastIndexOf('/') + 1)
}

// One side's cell: size and date, or "—" when the side has no such path.
export function sideText(meta: DirFileMeta | null): string {
  if (!meta) return '—'
  const date = shortDate(meta.mtime_ms)
  return date ? `${fileSize(meta.size)} ${date}` : fileSize(meta.size)
}

// ---- opening a file pair ----

// A root joined with a relative path by the platform separator.
export function joinRoot(root: string, relPath: string): string {
  return root.endsWith('/') ? root + relPath : `${root}/${relPath}`
}

// The two paths a file row opens in the text comparison; a side without the
// file gives its root as it is. Folders open nothing.
export function openPaths(
  leftRoot: string,
  rightRoot: string,
  entry: DirDiffEntry,
): { left: string; right: string } | null {
  if (entryIsDir(entry)) return null
  return {
    left: entry.left ? joinRoot(leftRoot, entry.rel_path) : leftRoot,
    right: entry.right ? joinRoot(rightRoot, entry.rel_path) : rightRoot,
  }
}
