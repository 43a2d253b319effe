// Where rows of unequal height sit in a scrolling list (the text grid while
// long lines wrap): a height per row, an estimate until the row has been
// drawn and measured, kept in a Fenwick tree so that a row's offset, the row
// at an offset and a changed height each cost O(log n) on a million rows.
import { OVERSCAN, ROW_HEIGHT, type RowWindow } from './rowWindow'

// What the grid needs of row positions, whether rows are all one height or not.
export interface RowGeometry {
  readonly total: number
  offsetOf(row: number): number
  heightOf(row: number): number
  // The row under `offset` px, clamped to the rows there are.
  rowAt(offset: number): number
}

export function fixedGeometry(rows: number, height = ROW_HEIGHT): RowGeometry {
  return {
    total: rows * height,
    offsetOf: (row) => row * height,
    heightOf: () => height,
    rowAt: (offset) => Math.min(Math.max(0, rows - 1), Math.max(0, Math.floor(offset / height))),
  }
}

export class RowHeights implements RowGeometry {
  private readonly heights: Float64Array
  // tree[i] sums heights (i - lowbit(i), i] (1-based).
  private readonly tree: Float64Array
  private readonly measured: Uint8Array
  private sum = 0

  constructor(readonly rows: number, estimate: (row: number) => number) {
    this.heights = new Float64Array(rows)
    this.tree = new Float64Array(rows + 1)
    this.measured = new Uint8Array(rows)
    for (let i = 0; i < rows; i++) {
      const h = estimate(i)
      this.heights[i] = h
      this.sum += h
      this.tree[i + 1] += h
      const up = i + 1 + ((i + 1) & -(i + 1))
      if (up <= rows) this.tree[up] += this.tree[i + 1]
    }
  }

  get total(): number {
    return this.sum
  }

  heightOf(row: number): number {
    return this.heights[row] ?? ROW_HEIGHT
  }

  isMeasured(row: number): boolean {
    return this.measured[row] === 1
  }

  // The sum of the heights of rows before `row`.
  offsetOf(row: number): number {
    let s = 0
    for (let i = Math.min(row, this.rows); i > 0; i -= i & -i) s += this.tree[i]
    return s
  }

  rowAt(offset: number): number {
    if (this.rows === 0) return 0
    // The largest prefix whose sum is <= offset, walked down the tree.
    let pos = 0
    let left = Math.max(0, offset)
    for (let step = 1 << Math.floor(Math.log2(this.rows)); step > 0; step >>= 1) {
      const next = pos + step
      if (next <= this.rows && this.tree[next] <= left) {
        pos = next
        left -= this.tree[next]
      }
    }
    return Math.min(pos, this.rows - 1)
  }

  // Records a drawn row's height; returns how much it changed.
  measure(row: number, height: number): number {
    if (row < 0 || row >= this.rows) return 0
    this.measured[row] = 1
    const delta = height - this.heights[row]
    if (delta === 0) return 0
    this.heights[row] = height
    this.sum += delta
    for (let i = row + 1; i <= this.rows; i += i & -i) this.tree[i] += delta
    return delta
  }
}

// The rows near the visible part, with the overscan: rowWindow for rows of
// unequal height.
export function rowWindowOf(geometry: RowGeometry, rows: number, scrollOffset: number, viewportHeight: number): RowWindow {
  if (rows === 0) return { startIndex: 0, count: 0 }
  const startIndex = Math.max(0, geometry.rowAt(scrollOffset) - OVERSCAN)
  const end = Math.min(rows, geometry.rowAt(scrollOffset + viewportHeight) + OVERSCAN + 1)
  return { startIndex, count: Math.max(0, end - startIndex) }
}

// A wrapped row's likely height before it is drawn: the longer of its two
// lines in rows of `perLine` characters.
export function wrappedEstimate(leftLength: number, rightLength: number, perLine: number): number {
  const longest = Math.max(leftLength, rightLength, 1)
  return Math.ceil(longest / Math.max(1, perLine)) * ROW_HEIGHT
}
