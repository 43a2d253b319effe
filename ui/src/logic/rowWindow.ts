// Only rows near the visible part of a list of fixed-height rows are built:
// the text view's grid (22 px rows), the folder view's list (26 px) and the
// lines of the large-file view's cards.

export const ROW_HEIGHT = 22
export const OVERSCAN = 12
// The pane's height before it has been measured.
export const DEFAULT_VIEWPORT = 600

export interface RowWindow {
  startIndex: number
  count: number
}

const NO_ROWS: RowWindow = { startIndex: 0, count: 0 }

export function rowWindow(
  scrollOffset: number,
  viewportHeight: number,
  totalRows: number,
  rowHeight: number = ROW_HEIGHT,
): RowWindow {
  const first = Math.max(0, Math.floor(scrollOffset / rowHeight) - OVERSCAN)
  const wanted = Math.ceil(viewportHeight / rowHeight) + 2 * OVERSCAN
  const startIndex = Math.min(first, Math.max(0, totalRows - 1))
  const count = Math.max(0, Math.min(totalRows - startIndex, wanted))
  return { startIndex, count }
}

// The scroll offset that brings row `row` fully into view with the least
// movement; `topInset` is the height of a sticky header over the rows.
export function revealRow(
  scrollOffset: number,
  viewportHeight: number,
  row: number,
  rowHeight: number,
  topInset = 0,
): number {
  const top = row * rowHeight
  const visibleRows = Math.max(rowHeight, viewportHeight - topInset)
  if (top < scrollOffset) return top
  if (top + rowHeight > scrollOffset + visibleRows) return top + rowHeight - visibleRows
  return scrollOffset
}

// The rows of a block that sits among other content in a scrolling pane:
// `blockTop` is the block's top edge in pixels below the top of the
// viewport (negative once scrolled past). The rows in view plus the
// overscan; none while the block is out of view.
export function rowWindowWithin(
  blockTop: number,
  viewportHeight: number,
  totalRows: number,
  rowHeight: number = ROW_HEIGHT,
): RowWindow {
  const margin = OVERSCAN * rowHeight
  const blockHeight = totalRows * rowHeight
  if (totalRows === 0 || blockTop >= viewportHeight + margin || blockTop + blockHeight <= -margin) return NO_ROWS
  const visibleTop = Math.max(0, -blockTop)
  const visibleBottom = Math.min(blockHeight, viewportHeight - blockTop)
  return rowWindow(visibleTop, Math.max(0, visibleBottom - visibleTop), totalRows, rowHeight)
}
