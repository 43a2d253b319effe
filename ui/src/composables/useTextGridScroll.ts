// Where the text grid is scrolled to: the pane's offset and height (which
// decide the row window), the sideways offset both halves share, and the
// moves that bring a hunk, a match or a place on the overview strip into
// view. The grid binds the three elements; everything else reads or moves
// the scroll through here. Rows sit where `geometry` says (one fixed height
// unless long lines wrap).
import { computed, ref, type Ref } from 'vue'
import type { DiffTextResult } from '../api/types'
import { maxColumns } from '../logic/columns'
import { fixedGeometry, type RowGeometry } from '../logic/rowHeights'
import { useHorizontalScroll } from './useHorizontalScroll'
import { usePaneMetrics } from './usePaneMetrics'

// What moves the grid: used by search and hunk navigation.
export interface GridScroller {
  // Puts the pane's top at `top` px.
  scrollTo(top: number): void
  // Scrolls as little as needed for `row` to show.
  showRow(row: number): void
  // Where row `row` starts, in px from the top of the grid.
  offsetOfRow(row: number): number
  // Scrolls sideways so that column `col` shows.
  revealCol(col: number): void
}

export function useTextGridScroll(
  result: Ref<DiffTextResult | null>,
  geometry: () => RowGeometry = () => fixedGeometry(0),
) {
  const pane = ref<HTMLElement | null>(null)
  const hbar = ref<HTMLElement | null>(null)
  const probe = ref<HTMLElement | null>(null)
  const { scrollOffset, viewportHeight, onScroll } = usePaneMetrics(pane)
  // The widest line of either side, in columns: how far the halves scroll.
  const widestLine = computed(() =>
    result.value ? Math.max(maxColumns(result.value.left_lines), maxColumns(result.value.right_lines)) : 0,
  )
  const sideways = useHorizontalScroll(pane, hbar, probe, widestLine)

  function scrollTo(top: number) {
    scrollOffset.value = top
    if (pane.value) pane.value.scrollTop = top
  }

  // The least movement that shows the whole row (its top, if it is taller
  // than the pane).
  function showRow(row: number) {
    const g = geometry()
    const top = g.offsetOf(row)
    const height = g.heightOf(row)
    const room = Math.max(height, viewportHeight.value)
    const now = scrollOffset.value
    scrollTo(top < now ? top : top + height > now + room ? top + height - room : now)
  }

  const offsetOfRow = (row: number) => geometry().offsetOf(row)

  // A place picked on the strip: the pane stops at its end, and the offset
  // follows where it stopped.
  function jumpTo(top: number) {
    if (!pane.value) return
    pane.value.scrollTop = top
    scrollOffset.value = pane.value.scrollTop
  }

  return {
    pane,
    hbar,
    probe,
    scrollOffset,
    viewportHeight,
    onScroll,
    sideways,
    scrollTo,
    showRow,
    offsetOfRow,
    jumpTo,
    revealCol: sideways.revealCol,
  }
}

export type TextGridScroll = ReturnType<typeof useTextGridScroll>
