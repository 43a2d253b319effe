import { describe, expect, it } from 'vitest'
import { foldAt, foldLayout, normalizeRanges, openingOf, visibleRow, type RowRange } from './folds'
import { buildLayout, mapRow, rowOfLine } from './layout'

const h = (a_start: number, a_count: number, b_start: number, b_count: number) => ({ a_start, a_count, b_start, b_count })

// Each segment as [type, rows, first row of the whole grid].
const shape = (hunks: ReturnType<typeof h>[], lines: number, context: number, opened: RowRange[] = []) => {
  const folded = foldLayout(buildLayout({ hunks, leftLineCount: lines, rightLineCount: lines }), context, opened)
  return folded.segments.map((s, i) => [s.type, s.rows, folded.baseRows[i]])
}

describe('foldLayout', () => {
  it.each([
    { name: 'changes near both ends leave nothing to fold', hunks: [h(2, 1, 2, 1), h(8, 1, 8, 1)], lines: 11, context: 3, opened: [],
      want: [['equal', 2, 0], ['hunk', 1, 2], ['equal', 5, 3], ['hunk', 1, 8], ['equal', 2, 9]] },
    { name: 'a run of exactly twice the context stays', hunks: [h(0, 1, 0, 1), h(7, 1, 7, 1)], lines: 8, context: 3, opened: [],
      want: [['hunk', 1, 0], ['equal', 6, 1], ['hunk', 1, 7]] },
    { name: 'fold at the start keeps context only before the change', hunks: [h(10, 1, 10, 1)], lines: 11, context: 3, opened: [],
      want: [['fold', 1, 0], ['equal', 3, 7], ['hunk', 1, 10]] },
    { name: 'fold at the end keeps context only after the change', hunks: [h(0, 1, 0, 1)], lines: 11, context: 3, opened: [],
      want: [['hunk', 1, 0], ['equal', 3, 1], ['fold', 1, 4]] },
    { name: 'fold between two changes keeps context on both sides', hunks: [h(0, 1, 0, 1), h(20, 1, 20, 1)], lines: 21, context: 2, opened: [],
      want: [['hunk', 1, 0], ['equal', 2, 1], ['fold', 1, 3], ['equal', 2, 18], ['hunk', 1, 20]] },
    { name: 'context 0 folds every equal row', hunks: [h(5, 1, 5, 1)], lines: 9, context: 0, opened: [],
      want: [['fold', 1, 0], ['hunk', 1, 5], ['fold', 1, 6]] },
    { name: 'two changes close together: no fold between', hunks: [h(10, 1, 10, 1), h(14, 1, 14, 1)], lines: 15, context: 3, opened: [],
      want: [['fold', 1, 0], ['equal', 3, 7], ['hunk', 1, 10], ['equal', 3, 11], ['hunk', 1, 14]] },
    { name: 'opening the top of a fold shows those rows and keeps the rest folded', hunks: [h(0, 1, 0, 1)], lines: 51, context: 3, opened: [{ from: 4, to: 24 }],
      want: [['hunk', 1, 0], ['equal', 23, 1], ['fold', 1, 24]] },
    { name: 'opening the middle splits a fold in two', hunks: [h(0, 1, 0, 1)], lines: 51, context: 3, opened: [{ from: 10, to: 20 }],
      want: [['hunk', 1, 0], ['equal', 3, 1], ['fold', 1, 4], ['equal', 10, 10], ['fold', 1, 20]] },
    { name: 'opening all of a fold', hunks: [h(0, 1, 0, 1)], lines: 51, context: 3, opened: [{ from: 4, to: 51 }],
      want: [['hunk', 1, 0], ['equal', 50, 1]] },
  ])('$name', ({ hunks, lines, context, opened, want }) => {
    expect(shape(hunks, lines, context, opened)).toEqual(want)
  })
})

describe('rows across folds', () => {
  // One change at line 30 (one line against two), context 3.
  const base = buildLayout({ hunks: [h(30, 1, 30, 2)], leftLineCount: 61, rightLineCount: 62 })
  const folded = foldLayout(base, 3, [])

  it('maps the whole grid to the folded one and back', () => {
    // fold(0–26) | equal 27–29 | hunk 30–31 | equal 32–34 | fold(35–61)
    expect(folded.totalRows).toBe(1 + 3 + 2 + 3 + 1)
    expect.soft(visibleRow(folded, 0)).toBe(0)
    expect.soft(visibleRow(folded, 26)).toBe(0)
    expect.soft(visibleRow(folded, 27)).toBe(1)
    expect.soft(visibleRow(folded, 31)).toBe(5)
    expect.soft(visibleRow(folded, 40)).toBe(9)
    expect.soft(visibleRow(folded, base.totalRows)).toBe(-1)
    expect.soft(foldAt(folded, 9)).toEqual({ from: 35, to: 62 })
    expect.soft(foldAt(folded, 4)).toBeNull()
  })

  it('puts a folded line on its fold row and keeps line numbers of shown rows', () => {
    expect.soft(rowOfLine(folded, 'left', 5)).toBe(0)
    expect.soft(rowOfLine(folded, 'right', 40)).toBe(9)
    expect.soft(mapRow(folded, 1)).toMatchObject({ kind: 'equal', left: 27, right: 27 })
    expect.soft(mapRow(folded, 9)).toMatchObject({ kind: 'fold', left: 31 + 3, right: 35 })
    expect.soft(mapRow(folded, 5)).toMatchObject({ kind: 'insert', right: 31 })
  })
})

describe('opening a fold', () => {
  it.each([
    { how: 'all' as const, fold: { from: 10, to: 100 }, want: { from: 10, to: 100 } },
    { how: 'above' as const, fold: { from: 10, to: 100 }, want: { from: 10, to: 30 } },
    { how: 'below' as const, fold: { from: 10, to: 100 }, want: { from: 80, to: 100 } },
    { how: 'above' as const, fold: { from: 10, to: 15 }, want: { from: 10, to: 15 } },
  ])('$how of $fold.from–$fold.to', ({ how, fold, want }) => {
    expect(openingOf(fold, how)).toEqual(want)
  })

  it('merges opened ranges that touch or overlap', () => {
    expect(normalizeRanges([{ from: 30, to: 40 }, { from: 10, to: 20 }, { from: 20, to: 25 }, { from: 35, to: 50 }, { from: 5, to: 5 }])).toEqual([
      { from: 10, to: 25 },
      { from: 30, to: 50 },
    ])
  })
})
