// Only rows near the visible part of the grid are built.

export const ROW_HEIGHT = 22
export const OVERSCAN = 12
// The pane's height before it has been measured.
export const DEFAULT_VIEWPORT = 600

export interface RowWindow {
  startIndex: number
  count: number
}

export function rowWindow(scrollOffset: number, viewportHeight: number, totalRows: number): RowWindow {
  const first = Math.max(0, Math.floor(scrollOffset / ROW_HEIGHT) - OVERSCAN)
  const wanted = Math.ceil(viewportHeight / ROW_HEIGHT) + 2 * OVERSCAN
  const startIndex = Math.min(first, Math.max(0, totalRows - 1))
  const count = Math.max(0, Math.min(totalRows - startIndex, wanted))
  return { startIndex, count }
}
