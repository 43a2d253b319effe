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

// The hunk's first row becomes the third visible row when there is room.
export function scrollOffsetForHunk(layout: Layout, k: number): number {
  return Math.max(0, hunkFirstRow(layout, k) - 2) * ROW_HEIGHT
}

// Gutter marker position in percent of the gutter's height.
export function markerPercent(layout: Layout, k: number): number {
  return Math.min(100, (hunkFirstRow(layout, k) / layout.totalRows) * 100)
}

// What a hunk does, for its colour on the overview strip.
export function hunkKind(hunk: { a_count: number; b_count: number }): 'delete' | 'insert' | 'replace' {
  if (hunk.b_count === 0) return 'delete'
  if (hunk.a_count === 0) return 'insert'
  return 'replace'
}
