import { describe, expect, test } from 'vitest'
import { clampOffset, displayColumns, firstChangedColumn, maxColumns, revealColumn } from './columns'

describe('display columns', () => {
  test.each([
    ['', 0],
    ['abc', 3],
    ['\tx', 5], // a tab runs to the next stop of 4
    ['ab\tx', 5],
    ['abcd\tx', 9],
    ['中文', 4], // wide characters take two columns
    ['a😀b', 4], // an emoji outside the basic plane: one character, two columns
    ['Привет', 6],
  ])('%j takes %i columns', (text, cols) => {
    expect(displayColumns(text)).toBe(cols)
  })

  test('the widest line counts tabs and wide characters, not UTF-16 units', () => {
    expect(maxColumns(['x'.repeat(10), '\t\t\t', '中'.repeat(6)])).toBe(12)
    expect(maxColumns([])).toBe(0)
  })

  test('the column of the first change follows the unchanged text before it', () => {
    const segs = [
      { text: 'a\tb', changed: false },
      { text: 'X', changed: true },
    ]
    expect(firstChangedColumn(segs)).toBe(5)
    expect(firstChangedColumn([{ text: 'same', changed: false }])).toBeNull()
  })
})

describe('revealing a column', () => {
  // 10 px per column in a 400 px cell
  test.each([
    [0, 5, 0, 'visible: stays'],
    [0, 300, 2867, 'far right: a third of the way in'],
    [2867, 10, 0, 'left of the offset: back towards the start'],
    [100, 45, 100, 'inside the shown part'],
  ])('from %i to column %i gives %i (%s)', (offset, col, expected) => {
    expect(revealColumn(offset, col, 10, 400)).toBe(expected)
  })

  test('the offset stays inside the scroll range', () => {
    expect(clampOffset(900, 1000, 400)).toBe(600)
    expect(clampOffset(-5, 1000, 400)).toBe(0)
    expect(clampOffset(50, 300, 400)).toBe(0)
  })
})
