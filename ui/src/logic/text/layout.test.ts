import { describe, expect, it } from 'vitest'
import { buildLayout, cellPieces, findSegment, inlineFor, mapRow, type GridRow } from './layout'

const h = (a_start: number, a_count: number, b_start: number, b_count: number) => ({ a_start, a_count, b_start, b_count })

describe('buildLayout', () => {
  it.each([
    {
      name: 'hunk at line 0 on both sides: no leading equal segment',
      hunks: [h(0, 1, 0, 1)],
      counts: [3, 3],
      want: [['hunk', 1, 0, 0], ['equal', 2, 1, 1]],
    },
    {
      name: 'difference only at the end: trailing hunk, no trailing equal segment',
      hunks: [h(2, 1, 2, 2)],
      counts: [3, 4],
      want: [['equal', 2, 0, 0], ['hunk', 2, 2, 2]],
    },
    {
      name: 'pure insertion between equal stretches',
      hunks: [h(1, 0, 1, 2)],
      counts: [2, 4],
      want: [['equal', 1, 0, 0], ['hunk', 2, 1, 1], ['equal', 1, 1, 3]],
    },
    {
      name: 'equal stretches of unequal length take the larger row count',
      hunks: [h(3, 1, 1, 1)],
      counts: [4, 2],
      want: [['equal', 3, 0, 0], ['hunk', 1, 3, 1]],
    },
    {
      name: 'an empty hunk disappears and the equal stretches around it merge',
      hunks: [h(2, 0, 2, 0)],
      counts: [4, 4],
      want: [['equal', 4, 0, 0]],
    },
    { name: 'two empty files', hunks: [], counts: [0, 0], want: [] },
  ])('$name', ({ hunks, counts, want }) => {
    const layout = buildLayout({ hunks, leftLineCount: counts[0], rightLineCount: counts[1] })
    expect(layout.segments.map((s) => [s.type, s.rows, s.aStart, s.bStart])).toEqual(want)
    const rows = want.map((w) => w[1] as number)
    expect(layout.cumRows).toEqual(rows.reduce((acc, r) => [...acc, acc[acc.length - 1] + r], [0]))
    expect(layout.totalRows).toBe(rows.reduce((s, r) => s + r, 0))
  })

  it('records the segment of every hunk', () => {
    const layout = buildLayout({ hunks: [h(0, 1, 0, 1), h(3, 2, 3, 0)], leftLineCount: 6, rightLineCount: 4 })
    expect(layout.hunkSegment).toEqual([0, 2])
    expect(layout.segments[2]).toMatchObject({ type: 'hunk', hunkIndex: 1, aCount: 2, bCount: 0 })
  })
})

describe('mapRow', () => {
  // left: e0 x1 x2 x3 e4 | right: e0 y1 e2 z3 z4 (one 3:1 replace, then a pure insert at the end)
  const layout = buildLayout({ hunks: [h(1, 3, 1, 1), h(5, 0, 3, 2)], leftLineCount: 5, rightLineCount: 5 })
  const row = (r: number, kind: GridRow['kind'], left: number | null, right: number | null, hunkIndex: number) => ({
    row: r,
    kind,
    left,
    right,
    hunkIndex,
  })

  it.each([
    [0, row(0, 'equal', 0, 0, -1)],
    [1, row(1, 'replace', 1, 1, 0)],
    [2, row(2, 'delete', 2, null, 0)],
    [3, row(3, 'delete', 3, null, 0)],
    [4, row(4, 'equal', 4, 2, -1)],
    [5, row(5, 'insert', null, 3, 1)],
    [6, row(6, 'insert', null, 4, 1)],
    [-1, null],
    [7, null],
  ])('row %i', (r, want) => {
    expect(mapRow(layout, r)).toEqual(want)
  })
})

describe('findSegment', () => {
  it('agrees with a linear scan on every row', () => {
    const cumRows = [0, 3, 4, 9, 10, 30]
    for (let r = -2; r < 32; r++) {
      let want = -1
      for (let s = 0; s + 1 < cumRows.length; s++) if (cumRows[s] <= r && r < cumRows[s + 1]) want = s
      expect(findSegment(cumRows, r)).toBe(want)
    }
  })
})

describe('inline cells', () => {
  const seg = (text: string, changed: boolean) => ({ text, changed })
  const pair = (a_line: number, b_line: number, tag: string) => ({
    a_line,
    b_line,
    a_segs: [seg(`a${tag}`, true)],
    b_segs: [seg(`b${tag}`, true)],
  })
  const hunk = { inline: [pair(4, 7, '1'), pair(5, 8, '2'), pair(5, 8, 'dup')] }

  it.each([
    [5, 8, '2'], // the first matching entry wins
    [4, 8, null], // both indexes must match
    [4, null, null], // a side without a line has no entry
  ])('left %s right %s', (left, right, tag) => {
    const found = inlineFor(hunk, left, right)
    expect(found ? found.a_segs[0].text.slice(1) : null).toBe(tag)
  })

  it('shows segments when there is an entry and the whole line otherwise', () => {
    const p = pair(5, 8, 'x')
    expect(cellPieces('left line', p, 'right')).toEqual([seg('bx', true)])
    expect(cellPieces('left line', null, 'left')).toEqual([seg('left line', false)])
  })
})
