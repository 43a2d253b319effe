// The folder view's list: which entries are shown (differences-only switch,
// path filter, collapsed folders), how a row looks, and which files a row
// opens. A result can hold 400,000 entries, so what does not change between
// keystrokes is worked out once per result (indexEntries) and each change of
// the filter is one pass of cheap checks.
import type { DirDiffEntry, DirFileMeta, DirStatus } from '../../api/types'
import { fileSize, localDateTime, shortDate } from '../format'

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
  // Entry indexes in tree order: every folder directly followed by what lies
  // below it. The result's byte order puts "fp.js" between "fp" and "fp/a".
  treeOrder: Int32Array
  // 1 for a folder with an entry of another status than "same" below it.
  differsBelow: Uint8Array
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
  return { entries, lowerPaths, isDir, parent, treeOrder: treeOrderOf(parent), differsBelow: differsBelowOf(entries, parent) }
}

// Children keep the result's order among themselves; a parent always comes
// before its children in that order, so one pass links them and one walk
// lists them.
function treeOrderOf(parent: Int32Array): Int32Array {
  const n = parent.length
  const firstChild = new Int32Array(n).fill(-1)
  const lastChild = new Int32Array(n).fill(-1)
  const nextSibling = new Int32Array(n).fill(-1)
  let firstTop = -1
  let lastTop = -1
  for (let i = 0; i < n; i++) {
    const p = parent[i]
    if (p < 0) {
      if (lastTop < 0) firstTop = i
      else nextSibling[lastTop] = i
      lastTop = i
    } else {
      if (lastChild[p] < 0) firstChild[p] = i
      else nextSibling[lastChild[p]] = i
      lastChild[p] = i
    }
  }
  const order = new Int32Array(n)
  let count = 0
  // Depth-first without recursion: after an entry its children, then its
  // next sibling, else the next sibling of the nearest ancestor that has one.
  let i = firstTop
  while (i >= 0) {
    order[count++] = i
    if (firstChild[i] >= 0) {
      i = firstChild[i]
      continue
    }
    while (i >= 0 && nextSibling[i] < 0) i = parent[i]
    if (i >= 0) i = nextSibling[i]
  }
  return order
}

function differsBelowOf(entries: readonly DirDiffEntry[], parent: Int32Array): Uint8Array {
  const below = new Uint8Array(entries.length)
  for (let i = entries.length - 1; i >= 0; i--) {
    const p = parent[i]
    if (p >= 0 && (below[i] === 1 || entries[i].status !== 'same')) below[p] = 1
  }
  return below
}

export interface ListFilter {
  differencesOnly: boolean
  text: string
  // Relative paths of collapsed folders.
  collapsed: ReadonlySet<string>
}

export interface VisibleRows {
  // Entry indexes of the rows, in tree order.
  entries: Int32Array
  // Per row: 1 when the entry is shown only as the folder above a shown one.
  context: Uint8Array
}

// The rows of the list. An entry matches when it passes the switch and the
// filter (case-insensitive plain text in its relative path); it is shown when
// it matches or a matching entry lies below it, and no shown folder above it
// is collapsed. So every shown entry comes with the folders above it.
export function visibleRows(index: DirIndex, filter: ListFilter): VisibleRows {
  const { entries, lowerPaths, isDir, parent, treeOrder } = index
  const n = entries.length
  const needle = filter.text.toLowerCase()
  // 1: matches; 2: shown for a match below it.
  const wanted = new Uint8Array(n)
  for (let i = n - 1; i >= 0; i--) {
    if (!(filter.differencesOnly && entries[i].status === 'same') && (needle === '' || lowerPaths[i].includes(needle)))
      wanted[i] = 1
    const p = parent[i]
    if (wanted[i] !== 0 && p >= 0 && wanted[p] === 0) wanted[p] = 2
  }
  const collapsed = filter.collapsed
  // hides[i]: entry i is, or lies below, a shown collapsed folder.
  const hides = collapsed.size > 0 ? new Uint8Array(n) : null
  const out = new Int32Array(n)
  const context = new Uint8Array(n)
  let count = 0
  for (let k = 0; k < n; k++) {
    const i = treeOrder[k]
    if (wanted[i] === 0) continue
    const p = parent[i]
    if (hides !== null && p >= 0 && hides[p] === 1) {
      hides[i] = 1
      continue
    }
    if (hides !== null && isDir[i] === 1 && collapsed.has(entries[i].rel_path)) hides[i] = 1
    context[count] = wanted[i] === 2 ? 1 : 0
    out[count++] = i
  }
  return { entries: out.subarray(0, count), context: context.subarray(0, count) }
}

// ---- how a row looks ----

export const STATUS_MARK: Record<DirStatus, string> = {
  same: '·',
  changed: 'M',
  added: '+',
  removed: '\u2212',
  type_changed: '≠',
}

// A folder whose own status is "same" but which holds differences below it.
export const DIFFERS_BELOW_MARK = '◆'

// The status cell and the row's modifier classes.
export function rowLook(entry: DirDiffEntry, differsBelow: boolean, context: boolean): { mark: string; classes: string[] } {
  const classes = ['dirtree-row']
  if (STATUS_CLASS[entry.status]) classes.push(STATUS_CLASS[entry.status])
  const below = differsBelow && entry.status === 'same'
  if (below) classes.push('dirtree-row--below')
  else if (context) classes.push('dirtree-row--context')
  return { mark: below ? DIFFERS_BELOW_MARK : STATUS_MARK[entry.status], classes }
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

// One side's tooltip: the full local date and time, when known.
export function sideTitle(meta: DirFileMeta | null): string {
  return meta ? localDateTime(meta.mtime_ms) : ''
}

// ---- opening a file pair ----

// A root joined with a relative path by the platform separator.
export function joinRoot(root: string, relPath: string): string {
  return root.endsWith('/') ? root + relPath : `${root}/${relPath}`
}

// The two paths a file row opens in the text comparison; a side without the
// file is an empty path, which the comparison reads as an empty file.
// Folders open nothing. Each side opens by its own rel_path: for a name that
// is not UTF-8 it holds the real bytes (as lone surrogates), where the row's
// rel_path is only the text shown.
export function openPaths(
  leftRoot: string,
  rightRoot: string,
  entry: DirDiffEntry,
): { left: string; right: string } | null {
  if (entryIsDir(entry)) return null
  return {
    left: entry.left ? joinRoot(leftRoot, entry.left.rel_path) : '',
    right: entry.right ? joinRoot(rightRoot, entry.right.rel_path) : '',
  }
}
