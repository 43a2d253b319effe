import { describe, expect, it } from 'vitest'
import { fixedGeometry, RowHeights, rowWindowOf, wrappedEstimate } from './rowHeights'
import { OVERSCAN } from './rowWindow'

describe('RowHeights', () => {
  // Rows 22 px high except row 2 (66) and row 5 (44).
  const make = () => new RowHeights(8, (i) => (i === 2 ? 66 : i === 5 ? 44 : 22))

  it.each([
    { row: 0, offset: 0 },
    { row: 2, offset: 44 },
    { row: 3, offset: 110 },
    { row: 6, offset: 198 },
    { row: 8, offset: 242 },
  ])('row $row starts at $offset px', ({ row, offset }) => {
    expect(make().offsetOf(row)).toBe(offset)
  })

  it.each([
    { offset: -5, row: 0 },
    { offset: 43.9, row: 1 },
    { offset: 44, row: 2 },
    { offset: 109, row: 2 },
    { offset: 110, row: 3 },
    { offset: 241, row: 7 },
    { offset: 5000, row: 7 },
  ])('the row at $offset px is $row', ({ offset, row }) => {
    expect(make().rowAt(offset)).toBe(row)
  })

  it('a measured height moves the rows after it and the total', () => {
    const h = make()
    expect(h.measure(1, 50)).toBe(28)
    expect.soft(h.offsetOf(2)).toBe(72)
    expect.soft(h.offsetOf(8)).toBe(270)
    expect.soft(h.total).toBe(270)
    expect.soft(h.rowAt(71)).toBe(1)
    expect.soft(h.rowAt(72)).toBe(2)
    expect.soft(h.isMeasured(1)).toBe(true)
    expect.soft(h.isMeasured(0)).toBe(false)
  })

  it('agrees with a plain running sum on rows of every height', () => {
    const n = 1000
    const heights = Array.from({ length: n }, (_, i) => 22 * (1 + ((i * 7) % 5)))
    const h = new RowHeights(n, (i) => heights[i])
    heights[500] = 13
    h.measure(500, 13)
    let sum = 0
    for (let i = 0; i < n; i++) {
      expect(h.offsetOf(i)).toBe(sum)
      expect(h.rowAt(sum)).toBe(i)
      sum += heights[i]
    }
  })

  it('is empty for no rows', () => {
    const h = new RowHeights(0, () => 22)
    expect([h.total, h.rowAt(10), rowWindowOf(h, 0, 0, 600).count]).toEqual([0, 0, 0])
  })
})

describe('rowWindowOf', () => {
  it.each([
    { name: 'at the top', offset: 0, want: { startIndex: 0, count: 28 + OVERSCAN } },
    { name: 'in the middle', offset: 22 * 500, want: { startIndex: 500 - OVERSCAN, count: 28 + 2 * OVERSCAN } },
    { name: 'at the end', offset: 22 * 990, want: { startIndex: 990 - OVERSCAN, count: 10 + OVERSCAN } },
  ])('rows of one height, $name: the rows in view and the overscan', ({ offset, want }) => {
    expect(rowWindowOf(fixedGeometry(1000), 1000, offset, 600)).toEqual(want)
  })

  it('covers tall rows with fewer rows', () => {
    const tall = new RowHeights(1000, () => 220)
    expect(rowWindowOf(tall, 1000, 220 * 100, 440)).toEqual({ startIndex: 100 - OVERSCAN, count: 3 + 2 * OVERSCAN })
  })
})

describe('wrappedEstimate', () => {
  it.each([
    { left: 0, right: 0, per: 80, want: 22 },
    { left: 80, right: 10, per: 80, want: 22 },
    { left: 81, right: 10, per: 80, want: 44 },
    { left: 5, right: 2000, per: 100, want: 440 },
  ])('$left/$right chars at $per per line → $want px', ({ left, right, per, want }) => {
    expect(wrappedEstimate(left, right, per)).toBe(want)
  })
})
