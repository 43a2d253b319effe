import { describe, expect, it } from 'vitest'
import { rowWindow } from './rowWindow'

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
})
