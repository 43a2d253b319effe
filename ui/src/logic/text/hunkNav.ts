// Moving between hunks, and where the grid scrolls to show one.
import { hunkFirstRow, type Layout } from './layout'
import { ROW_HEIGHT } from '../rowWindow'

// j modulo n, so -1 is the last hunk and n the first.
export function wrapHunk(j: number, n: number): number {
  return ((j % n) + n) % n
}

// "↓": after the last (or from none) comes the first.
export function nextHunk(current: number, n: number): number {
  return wrapHunk(current + 1, n)
}

// "↑": from the first or from none goes to the last.
export function prevHunk(current: number, n: number): number {
  return current <= 0 ? n - 1 : current - 1
}

const fixedOffset = (row: number) => row * ROW_HEIGHT

// The hunk's first row becomes the third visible row when there is room;
// `offsetOf` is where a row starts (rows of unequal height when lines wrap).
export function scrollOffsetForHunk(layout: Layout, k: number, offsetOf: (row: number) => number = fixedOffset): number {
  return offsetOf(Math.max(0, hunkFirstRow(layout, k) - 2))
}

// Gutter marker position in percent of the gutter's height, the grid being
// `total` px high.
export function markerPercent(
  layout: Layout,
  k: number,
  offsetOf: (row: number) => number = fixedOffset,
  total = layout.totalRows * ROW_HEIGHT,
): number {
  return Math.min(100, (offsetOf(hunkFirstRow(layout, k)) / total) * 100)
}

// What a hunk does, for its colour on the overview strip.
export function hunkKind(hunk: { a_count: number; b_count: number }): 'delete' | 'insert' | 'replace' {
  if (hunk.b_count === 0) return 'delete'
  if (hunk.a_count === 0) return 'insert'
  return 'replace'
}
