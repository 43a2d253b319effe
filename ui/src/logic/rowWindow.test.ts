import { describe, expect, it } from 'vitest'
import { revealRow, rowWindow, rowWindowWithin } from './rowWindow'

describe('rowWindow', () => {
  it.each([
    ['top of a long file: visible rows plus overscan below', 0, 600, 100_000, 0, 52],
    ['middle: 12 rows above the first visible row', 22 * 1000, 600, 100_000, 988, 52],
    ['a fraction of a row counts as the row', 22 * 1000 + 21, 600, 100_000, 988, 52],
    ['short file: all rows', 0, 600, 10, 0, 10],
    ['scrolled near the end: cut at the last row', 22 * 99_990, 600, 100_000, 99_978, 22],
    ['scroll offset past the end: at least the last row', 22 * 200_000, 600, 100_000, 99_999, 1],
    ['empty grid', 0, 600, 0, 0, 0],
    ['taller pane', 0, 1000, 100_000, 0, 70],
  ])('%s', (_name, scroll, height, total, startIndex, count) => {
    expect(rowWindow(scroll, height, total)).toEqual({ startIndex, count })
  })

  it('counts in the row height it is given', () => {
    // 26 px rows: 24 visible in 624 px, 12 above and 12 below
    expect(rowWindow(26 * 500, 624, 200_000, 26)).toEqual({ startIndex: 488, count: 48 })
  })
})

describe('revealRow', () => {
  // 26 px rows under a 22 px header in a 282 px pane: rows 0..9 fit at offset 0.
  it.each([
    ['a row in view stays put', 0, 5, 0],
    ['the last row that fits stays put', 0, 9, 0],
    ['the row below the view scrolls to its bottom edge', 0, 10, 26],
    ['a row above the view becomes the first row', 26 * 40, 12, 26 * 12],
    ['a far row below: it becomes the last row in view', 0, 1000, 26 * 991],
  ])('%s', (_name, scroll, row, want) => {
    expect(revealRow(scroll, 282, row, 26, 22)).toBe(want)
  })
})

describe('rowWindowWithin: a block of rows among other content', () => {
  // 10-pixel rows, a 100-pixel viewport, overscan 12 rows (120 pixels)
  it.each([
    ['block starting mid-view: its rows up to the bottom edge plus overscan', 40, 1000, 0, 30],
    ['block scrolled into: rows from 12 above the top edge', -5000, 1000, 488, 34],
    ['short block in view: all of it', 20, 5, 0, 5],
    ['block just below the view but within overscan', 150, 1000, 0, 24],
    ['block far below the view: nothing', 300, 1000, 0, 0],
    ['block far above the view: nothing', -20_000, 1000, 0, 0],
    ['end of the block scrolled past within overscan: its last rows', -10_050, 1000, 993, 7],
  ])('%s', (_name, top, total, startIndex, count) => {
    expect(rowWindowWithin(top, 100, total, 10)).toEqual({ startIndex, count })
  })
})
