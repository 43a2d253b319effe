// Folding what is equal: runs of equal rows far from any change shrink to one
// fold row, leaving `context` rows beside each change. The folded grid is a
// layout like the whole one (a fold is a one-row segment), so everything that
// walks a layout (the row window, hunk navigation, the overview strip) works
// on it unchanged; `baseRows` maps its rows back to the rows of the whole
// grid and `visibleRow` maps them forward.
import { findSegment, type Layout, type LayoutSegment } from './layout'

export const DEFAULT_CONTEXT = 3
export const MAX_CONTEXT = 20
// How many rows "more" opens at one side of a fold.
export const FOLD_STEP = 20

// Rows [from, to) of the whole grid.
export interface RowRange {
  from: number
  to: number
}

export interface FoldedLayout extends Layout {
  // baseRows[i] is the whole grid's row of segment i's first row; the last
  // element is the whole grid's row count.
  baseRows: number[]
}

export function clampContext(n: number): number {
  return Number.isFinite(n) ? Math.min(MAX_CONTEXT, Math.max(0, Math.round(n))) : DEFAULT_CONTEXT
}

// The rows of one equal run that may be hidden: all but `context` rows next
// to a change on each side that has one; none when the run is not longer
// than twice the context.
function hideable(seg: LayoutSegment, first: number, context: number, atStart: boolean, atEnd: boolean): RowRange | null {
  if (seg.rows <= 2 * context) return null
  const from = first + (atStart ? 0 : context)
  const to = first + seg.rows - (atEnd ? 0 : context)
  return from < to ? { from, to } : null
}

// `range` less the opened ranges (sorted, not overlapping).
function subtract(range: RowRange, opened: readonly RowRange[]): RowRange[] {
  const out: RowRange[] = []
  let from = range.from
  for (const o of opened) {
    if (o.to <= from) continue
    if (o.from >= range.to) break
    if (o.from > from) out.push({ from, to: o.from })
    from = Math.max(from, o.to)
    if (from >= range.to) break
  }
  if (from < range.to) out.push({ from, to: range.to })
  return out
}

// Opened ranges in order, touching or overlapping ones merged.
export function normalizeRanges(ranges: readonly RowRange[]): RowRange[] {
  const sorted = ranges.filter((r) => r.to > r.from).sort((x, y) => x.from - y.from)
  const out: RowRange[] = []
  for (const r of sorted) {
    const last = out[out.length - 1]
    if (last && r.from <= last.to) last.to = Math.max(last.to, r.to)
    else out.push({ ...r })
  }
  return out
}

export function foldLayout(base: Layout, context: number, opened: readonly RowRange[]): FoldedLayout {
  const open = normalizeRanges(opened)
  const segments: LayoutSegment[] = []
  const starts: number[] = []
  const push = (seg: LayoutSegment, baseRow: number) => {
    segments.push(seg)
    starts.push(baseRow)
  }
  const last = base.segments.length - 1
  base.segments.forEach((seg, i) => {
    const first = base.cumRows[i]
    const hidden = seg.type === 'equal' ? hideable(seg, first, context, i === 0, i === last) : null
    if (!hidden) {
      push(seg, first)
      return
    }
    // Equal rows between `at` and the next fold are shown as they are.
    let at = first
    const shown = (to: number) => {
      if (to > at) push({ ...seg, rows: to - at, aStart: seg.aStart + at - first, bStart: seg.bStart + at - first }, at)
    }
    for (const fold of subtract(hidden, open)) {
      shown(fold.from)
      const n = fold.to - fold.from
      const offset = fold.from - first
      push({ type: 'fold', rows: 1, aStart: seg.aStart + offset, bStart: seg.bStart + offset, hunkIndex: -1, aCount: n, bCount: n }, fold.from)
      at = fold.to
    }
    shown(first + seg.rows)
  })

  const cumRows = [0]
  const hunkSegment: number[] = []
  segments.forEach((seg, i) => {
    cumRows.push(cumRows[i] + seg.rows)
    if (seg.type === 'hunk') hunkSegment[seg.hunkIndex] = i
  })
  starts.push(base.totalRows)
  return { segments, cumRows, totalRows: cumRows[cumRows.length - 1], hunkSegment, baseRows: starts }
}

// The fold row's hidden rows of the whole grid; null for any other row.
export function foldAt(folded: FoldedLayout, row: number): RowRange | null {
  const s = findSegment(folded.cumRows, row)
  if (s < 0 || folded.segments[s].type !== 'fold') return null
  return { from: folded.baseRows[s], to: folded.baseRows[s + 1] }
}

// The folded grid's row showing the whole grid's row `baseRow`: the fold row
// when a fold hides it; -1 outside the grid.
export function visibleRow(folded: FoldedLayout, baseRow: number): number {
  const s = findSegment(folded.baseRows, baseRow)
  if (s < 0) return -1
  return folded.segments[s].type === 'fold' ? folded.cumRows[s] : folded.cumRows[s] + baseRow - folded.baseRows[s]
}

export type FoldOpening = 'all' | 'above' | 'below'

// The range to add to the opened ones: the whole fold, or FOLD_STEP rows at
// its top ("above", next to the rows before it) or bottom ("below").
export function openingOf(fold: RowRange, how: FoldOpening): RowRange {
  if (how === 'above') return { from: fold.from, to: Math.min(fold.to, fold.from + FOLD_STEP) }
  if (how === 'below') return { from: Math.max(fold.from, fold.to - FOLD_STEP), to: fold.to }
  return fold
}
