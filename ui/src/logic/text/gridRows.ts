// The rows of the text grid that are in view, as the grid draws them: each
// half with its line number, its text in pieces (inline changes, search hits,
// syntax tones) and, on a hunk row where the side has a line, its adopt
// button.
import type { DiffTextResult } from '../../api/types'
import { t } from '../../i18n'
import { cellPieces, findSegment, inlineFor, mapRow, type GridRow, type Layout } from './layout'
import type { Decisions, Side } from './merge'
import { paintPieces, type LineColours } from './syntax'
import { markHits, type MarkedPiece, type matchIndex } from './textSearch'

export interface HalfView {
  side: Side
  lineNumber: number | ''
  pieces: readonly (MarkedPiece & { tone?: string })[]
  changedClass: string
  adoptable: boolean
  caption: string
}

export interface RowView {
  grid: GridRow
  // A fold row: how many equal lines it hides (its halves are empty).
  folded?: number
  // The first row of its hunk: its adopt buttons are the hunk's stop in the
  // Tab order.
  first: boolean
  halves: [HalfView, HalfView]
  classes: string[]
}

export interface RowsInput {
  result: DiffTextResult
  layout: Layout
  startIndex: number
  count: number
  // The current hunk, -1 for none.
  current: number
  decisions: Decisions
  // The search's matches by `side:line`, and the index of the current one.
  hits: ReturnType<typeof matchIndex>
  currentHit: number
  colours: LineColours | null
}

const HALF_LOOK = {
  left: { changedClass: 'diff-inline--del', decided: 'adoptedLeftMark', undecided: '←', lacking: 'insert' },
  right: { changedClass: 'diff-inline--ins', decided: 'adoptedRightMark', undecided: '→', lacking: 'delete' },
} as const

const ROW_CLASS: Record<GridRow['kind'], string> = {
  equal: '',
  delete: 'diff-row--del',
  insert: 'diff-row--ins',
  replace: 'diff-row--mod',
  fold: 'text-fold',
}

const emptyHalf = (side: Side): HalfView => ({
  side,
  lineNumber: '',
  pieces: [],
  changedClass: HALF_LOOK[side].changedClass,
  adoptable: false,
  caption: '',
})

export function gridRows({ result, layout, startIndex, count, current, decisions, hits, currentHit, colours }: RowsInput): RowView[] {
  const out: RowView[] = []
  for (let r = startIndex; r < startIndex + count; r++) {
    const grid = mapRow(layout, r)
    if (!grid) continue
    if (grid.kind === 'fold') {
      const hidden = layout.segments[findSegment(layout.cumRows, r)].aCount
      out.push({ grid, first: false, folded: hidden, halves: [emptyHalf('left'), emptyHalf('right')], classes: ['diff-row', ROW_CLASS.fold] })
      continue
    }
    const pair = grid.hunkIndex >= 0 ? inlineFor(result.hunks[grid.hunkIndex], grid.left, grid.right) : null
    const classes = ['diff-row', 'diff-mono']
    if (ROW_CLASS[grid.kind]) classes.push(ROW_CLASS[grid.kind])
    if (grid.hunkIndex >= 0 && grid.hunkIndex === current) classes.push('diff-row--cursor')
    const half = (side: Side): HalfView => {
      const index = side === 'left' ? grid.left : grid.right
      const lines = side === 'left' ? result.left_lines : result.right_lines
      const look = HALF_LOOK[side]
      const line = index === null ? '' : (lines[index] ?? '')
      const marked = index === null ? [] : markHits(cellPieces(line, pair, side), hits.get(`${side}:${index}`), currentHit)
      const pieces = colours && index !== null ? paintPieces(marked, colours.tokens(`${side}:${index}`, line)) : marked
      return {
        side,
        lineNumber: index === null ? '' : index + 1,
        pieces,
        changedClass: look.changedClass,
        adoptable: grid.hunkIndex >= 0 && grid.kind !== look.lacking,
        caption: decisions[grid.hunkIndex] === side ? t(look.decided) : look.undecided,
      }
    }
    out.push({
      grid,
      first: grid.hunkIndex >= 0 && mapRow(layout, r - 1)?.hunkIndex !== grid.hunkIndex,
      halves: [half('left'), half('right')],
      classes,
    })
  }
  return out
}
