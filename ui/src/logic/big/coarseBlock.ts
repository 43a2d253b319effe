// Paging through a block that the large-file comparison left without its
// lines: both sides are read through fetch_range, page by page at the same
// distance from the block's start, and the block opens at the page of its
// first line that differs, found by comparing larger windows in turn.
import type { BigHunk, FetchRangeArgs } from '../../api/types'

export const COARSE_PAGE_LINES = 30
// Lines compared per step of the search. Each read decodes the whole file,
// so few large steps beat many small ones.
export const COARSE_SEARCH_LINES = 50000
// Lines read at once for paging (a hundred pages): turning a page within
// them reads nothing.
export const COARSE_CHUNK_LINES = 100 * COARSE_PAGE_LINES
// The card's rows: a status row and a page of lines.
export const COARSE_CARD_ROWS = COARSE_PAGE_LINES + 1

type Block = Pick<BigHunk, 'a_start' | 'a_count' | 'b_start' | 'b_count'>

// Where a block was found to differ (block-relative, -1 for nowhere, null
// while searching) and the page shown: kept for each block of a result while
// its card is scrolled out of view and built again.
export interface CoarsePlace {
  firstDiff: number | null
  page: number
}
export const coarsePlaces = new WeakMap<object, CoarsePlace>()

export function coarsePageCount(block: Block): number {
  return Math.max(1, Math.ceil(Math.max(block.a_count, block.b_count) / COARSE_PAGE_LINES))
}

// The two reads for the lines [from, from + count) of the block, counted from
// its start; a side with no lines left there reads nothing (null).
export function blockWindow(
  left: string,
  right: string,
  block: Block,
  from: number,
  count: number,
): { left: FetchRangeArgs | null; right: FetchRangeArgs | null } {
  const side = (path: string, start: number, total: number) => {
    const n = Math.min(count, total - from)
    return n > 0 ? { path, start_line: start + from, count: n } : null
  }
  return { left: side(left, block.a_start, block.a_count), right: side(right, block.b_start, block.b_count) }
}

// The first place where the two runs of lines differ, one side lacking a
// line included; -1 when they agree.
export function firstDifference(left: readonly string[], right: readonly string[]): number {
  const longest = Math.max(left.length, right.length)
  for (let i = 0; i < longest; i++) if (left[i] !== right[i]) return i
  return -1
}

export interface CoarseRow {
  aLine: number | null // 1-based, null where the left side has no line
  aText: string
  bLine: number | null
  bText: string
  differs: boolean
}

export function coarseRows(block: Block, from: number, left: readonly string[], right: readonly string[]): CoarseRow[] {
  const rows: CoarseRow[] = []
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const hasA = i < left.length
    const hasB = i < right.length
    rows.push({
      aLine: hasA ? block.a_start + from + i + 1 : null,
      aText: hasA ? left[i] : '',
      bLine: hasB ? block.b_start + from + i + 1 : null,
      bText: hasB ? right[i] : '',
      differs: !hasA || !hasB || left[i] !== right[i],
    })
  }
  return rows
}

// Lines of both sides read together: the block's lines [from, from + span).
export interface LineChunk {
  from: number
  span: number
  a: readonly string[]
  b: readonly string[]
}

// The first line of the block and the number of lines to read for the
// chunk that holds page `page`.
export function chunkRequest(block: Block, page: number): { from: number; span: number } {
  const longest = Math.max(block.a_count, block.b_count)
  const from = Math.floor((page * COARSE_PAGE_LINES) / COARSE_CHUNK_LINES) * COARSE_CHUNK_LINES
  return { from, span: Math.max(0, Math.min(COARSE_CHUNK_LINES, longest - from)) }
}

// Page `page` out of a chunk, or null when the chunk does not hold all of it.
export function pageFromChunk(block: Block, chunk: LineChunk | null, page: number): CoarseRow[] | null {
  if (!chunk) return null
  const longest = Math.max(block.a_count, block.b_count)
  const from = page * COARSE_PAGE_LINES
  const to = Math.min(from + COARSE_PAGE_LINES, longest)
  if (from < chunk.from || to > chunk.from + chunk.span) return null
  const cut = (lines: readonly string[]) => lines.slice(from - chunk.from, to - chunk.from)
  return coarseRows(block, from, cut(chunk.a), cut(chunk.b))
}

export interface SearchServices {
  fetch(args: FetchRangeArgs): Promise<readonly string[]>
  // True once the answer is no longer wanted.
  stale(): boolean
}

// Reads the lines [from, from + span) of the block on both sides.
export async function readChunk(
  left: string,
  right: string,
  block: Block,
  from: number,
  span: number,
  fetch: SearchServices['fetch'],
): Promise<LineChunk> {
  const w = blockWindow(left, right, block, from, span)
  const read = (args: FetchRangeArgs | null) => (args ? fetch(args).then((l) => l.slice(0, args.count)) : Promise.resolve([]))
  const [a, b] = await Promise.all([read(w.left), read(w.right)])
  return { from, span, a, b }
}

// The block-relative index of its first differing line (-1 when none, or
// when the search was dropped), with the lines read last, which hold it.
export async function findFirstDifference(
  left: string,
  right: string,
  block: Block,
  s: SearchServices,
): Promise<{ at: number; chunk: LineChunk | null }> {
  const longest = Math.max(block.a_count, block.b_count)
  for (let from = 0; from < longest; from += COARSE_SEARCH_LINES) {
    const chunk = await readChunk(left, right, block, from, Math.min(COARSE_SEARCH_LINES, longest - from), s.fetch)
    if (s.stale()) return { at: -1, chunk: null }
    const at = firstDifference(chunk.a, chunk.b)
    if (at >= 0) return { at: from + at, chunk }
  }
  return { at: -1, chunk: null }
}
