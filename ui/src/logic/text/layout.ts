// The text view's grid: runs of rows (equal stretches and hunks) with their
// cumulative row starts, so any row maps to its lines by binary search.
import type { Hunk, InlinePair, Segment } from '../../api/types'

export interface LayoutSegment {
  // A fold is one row standing for aCount (= bCount) equal lines; see folds.ts.
  type: 'equal' | 'hunk' | 'fold'
  rows: number
  aStart: number
  bStart: number
  hunkIndex: number
  aCount: number
  bCount: number
}

export interface Layout {
  segments: LayoutSegment[]
  // cumRows[i] is the first row of segment i; the last element is totalRows.
  cumRows: number[]
  totalRows: number
  // hunkSegment[k] is the index of hunk k's segment.
  hunkSegment: number[]
}

export interface LayoutInput {
  hunks: readonly Pick<Hunk, 'a_start' | 'a_count' | 'b_start' | 'b_count'>[]
  leftLineCount: number
  rightLineCount: number
}

function equalSegment(rows: number, aStart: number, bStart: number): LayoutSegment {
  return { type: 'equal', rows, aStart, bStart, hunkIndex: -1, aCount: 0, bCount: 0 }
}

export function buildLayout({ hunks, leftLineCount, rightLineCount }: LayoutInput): Layout {
  const raw: LayoutSegment[] = []
  let a = 0
  let b = 0
  hunks.forEach((h, k) => {
    if (h.a_start > a || h.b_start > b) {
      const rows = Math.max(h.a_start - a, h.b_start - b)
      raw.push(equalSegment(rows, a, b))
      a += rows
      b += rows
    }
    raw.push({
      type: 'hunk',
      rows: Math.max(h.a_count, h.b_count),
      aStart: h.a_start,
      bStart: h.b_start,
      hunkIndex: k,
      aCount: h.a_count,
      bCount: h.b_count,
    })
    a = h.a_start + h.a_count
    b = h.b_start + h.b_count
  })
  if (a < leftLineCount || b < rightLineCount) {
    raw.push(equalSegment(Math.max(leftLineCount - a, rightLineCount - b), a, b))
  }

  const segments: LayoutSegment[] = []
  for (const seg of raw) {
    if (seg.rows <= 0) continue
    const prev = segments[segments.length - 1]
    if (
      seg.type === 'equal' &&
      prev?.type === 'equal' &&
      prev.aStart + prev.rows === seg.aStart &&
      prev.bStart + prev.rows === seg.bStart
    ) {
      prev.rows += seg.rows
      continue
    }
    segments.push(seg)
  }

  const cumRows = [0]
  const hunkSegment: number[] = []
  segments.forEach((seg, i) => {
    cumRows.push(cumRows[i] + seg.rows)
    if (seg.type === 'hunk') hunkSegment[seg.hunkIndex] = i
  })
  return { segments, cumRows, totalRows: cumRows[cumRows.length - 1], hunkSegment }
}

// The s with cumRows[s] <= row < cumRows[s + 1]; -1 outside the grid.
export function findSegment(cumRows: readonly number[], row: number): number {
  const total = cumRows[cumRows.length - 1]
  if (!(row >= 0 && row < total)) return -1
  let lo = 0
  let hi = cumRows.length - 2
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1
    if (cumRows[mid] <= row) lo = mid
    else hi = mid - 1
  }
  return lo
}

export type RowKind = 'equal' | 'replace' | 'delete' | 'insert' | 'fold'

export interface GridRow {
  row: number
  kind: RowKind
  left: number | null
  right: number | null
  hunkIndex: number
}

export function mapRow(layout: Layout, row: number): GridRow | null {
  const s = findSegment(layout.cumRows, row)
  if (s < 0) return null
  const seg = layout.segments[s]
  const o = row - layout.cumRows[s]
  if (seg.type === 'equal') return { row, kind: 'equal', left: seg.aStart + o, right: seg.bStart + o, hunkIndex: -1 }
  if (seg.type === 'fold') return { row, kind: 'fold', left: seg.aStart, right: seg.bStart, hunkIndex: -1 }
  if (o < Math.min(seg.aCount, seg.bCount))
    return { row, kind: 'replace', left: seg.aStart + o, right: seg.bStart + o, hunkIndex: seg.hunkIndex }
  if (o < seg.aCount) return { row, kind: 'delete', left: seg.aStart + o, right: null, hunkIndex: seg.hunkIndex }
  return { row, kind: 'insert', left: null, right: seg.bStart + o, hunkIndex: seg.hunkIndex }
}

// First row of hunk k's segment.
export function hunkFirstRow(layout: Layout, k: number): number {
  return layout.cumRows[layout.hunkSegment[k]]
}

// The first inline entry of the hunk for exactly this line pair.
export function inlineFor(hunk: Pick<Hunk, 'inline'>, left: number | null, right: number | null): InlinePair | null {
  if (left === null || right === null) return null
  return hunk.inline.find((p) => p.a_line === left && p.b_line === right) ?? null
}

export interface TextPiece {
  text: string
  changed: boolean
}

// What one side's text cell shows: the inline segments when the row has an
// entry, else the whole line as one unchanged piece.
export function cellPieces(
  line: string,
  pair: InlinePair | null,
  side: 'left' | 'right',
): readonly (TextPiece | Segment)[] {
  if (pair) return side === 'left' ? pair.a_segs : pair.b_segs
  return [{ text: line, changed: false }]
}

// The grid row showing line `line` of one side; -1 when the side has no such
// line (a folded line is on its fold's row). Segment starts grow on each
// side, so the last segment starting at or before the line holds it.
export function rowOfLine(layout: Layout, side: 'left' | 'right', line: number): number {
  const start = (seg: LayoutSegment) => (side === 'left' ? seg.aStart : seg.bStart)
  const extent = (seg: LayoutSegment) => (seg.type === 'equal' ? seg.rows : side === 'left' ? seg.aCount : seg.bCount)
  const { segments } = layout
  let lo = 0
  let hi = segments.length - 1
  if (hi < 0 || line < 0) return -1
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1
    if (start(segments[mid]) <= line) lo = mid
    else hi = mid - 1
  }
  const seg = segments[lo]
  const offset = line - start(seg)
  if (!(offset >= 0 && offset < extent(seg))) return -1
  return layout.cumRows[lo] + (seg.type === 'fold' ? 0 : offset)
}
