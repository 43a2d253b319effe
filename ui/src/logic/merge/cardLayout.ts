// Where the hunk cards of the large-file view sit in their scrolling pane.
// Every height is fixed (header, rows, gaps), so positions are computed
// rather than measured: only the cards in view, and only their rows in view,
// are built, however many cards and lines the result holds.
import { rowWindowWithin, type RowWindow } from '../rowWindow'

const REM = 13.5
// A line: 22 px of text plus 0.125 rem above and below.
export const CARD_ROW_HEIGHT = 22 + 0.25 * REM
export const CARD_HEADER_HEIGHT = 32
export const CARD_BORDER = 1
export const CARD_GAP = 0.75 * REM
export const PANE_PADDING = 0.75 * REM

export interface CardLayout {
  tops: number[]
  heights: number[]
  totalHeight: number
}

export function cardHeight(rows: number): number {
  return 2 * CARD_BORDER + CARD_HEADER_HEIGHT + rows * CARD_ROW_HEIGHT
}

export function layoutCards(rowCounts: readonly number[]): CardLayout {
  const tops: number[] = new Array(rowCounts.length)
  const heights: number[] = new Array(rowCounts.length)
  let y = PANE_PADDING
  for (let k = 0; k < rowCounts.length; k++) {
    tops[k] = y
    heights[k] = cardHeight(rowCounts[k])
    y += heights[k] + (k + 1 < rowCounts.length ? CARD_GAP : 0)
  }
  return { tops, heights, totalHeight: y + PANE_PADDING }
}

// First card whose bottom edge is below `y`.
function firstCardEndingBelow(layout: CardLayout, y: number): number {
  let lo = 0
  let hi = layout.tops.length
  while (lo < hi) {
    const mid = (lo + hi) >> 1
    if (layout.tops[mid] + layout.heights[mid] <= y) lo = mid + 1
    else hi = mid
  }
  return lo
}

// Indexes of the cards that reach into the viewport, with a margin of one
// viewport above and below so that scrolling finds them built.
export function cardsInView(layout: CardLayout, scrollTop: number, viewportHeight: number): number[] {
  const from = scrollTop - viewportHeight
  const to = scrollTop + 2 * viewportHeight
  const out: number[] = []
  for (let k = firstCardEndingBelow(layout, from); k < layout.tops.length && layout.tops[k] < to; k++) out.push(k)
  return out
}

// The rows of card k to build for the viewport.
export function cardRowWindow(
  layout: CardLayout,
  k: number,
  rows: number,
  scrollTop: number,
  viewportHeight: number,
): RowWindow {
  const rowsTop = layout.tops[k] + CARD_BORDER + CARD_HEADER_HEIGHT - scrollTop
  return rowWindowWithin(rowsTop, viewportHeight, rows, CARD_ROW_HEIGHT)
}

// Scrolled so that card k starts at the top of the viewport.
export function scrollTopForCard(layout: CardLayout, k: number): number {
  return Math.max(0, layout.tops[k] - PANE_PADDING)
}
