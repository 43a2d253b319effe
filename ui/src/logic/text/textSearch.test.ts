import { describe, expect, it } from 'vitest'
import { buildLayout, rowOfLine } from './layout'
import { findMatches, markHits, matchIndex, stepMatch } from './textSearch'

// left:  a0 a1 OLD a3          right: a0 a1 NEW extra a3
// rows:  0 equal, 1 equal, 2 replace, 3 insert, 4 equal
const left = ['alpha', 'beta', 'old line', 'gamma']
const right = ['alpha', 'beta', 'new line', 'extra Line', 'gamma']
const layout = buildLayout({
  hunks: [{ a_start: 2, a_count: 1, b_start: 2, b_count: 2 }],
  leftLineCount: left.length,
  rightLineCount: right.length,
})

describe('lines to grid rows', () => {
  it.each<['left' | 'right', number, number]>([
    ['left', 0, 0],
    ['left', 2, 2],
    ['left', 3, 4], // after the hunk's extra right row
    ['right', 3, 3],
    ['right', 4, 4],
    ['left', 4, -1], // no such line
  ])('%s line %i is row %i', (side, line, row) => {
    expect(rowOfLine(layout, side, line)).toBe(row)
  })
})

describe('search', () => {
  it('finds matches on both sides in grid order, ignoring case', () => {
    const { matches, capped } = findMatches(left, right, 'LINE', layout)
    expect(matches.map((m) => [m.side, m.line, m.from, m.row])).toEqual([
      ['left', 2, 4, 2],
      ['right', 2, 4, 2],
      ['right', 3, 6, 3],
    ])
    expect(capped).toBe(false)
  })

  it('finds every occurrence within a line, and none for an empty query', () => {
    expect(findMatches(['aXaXa'], ['aXaXa'], 'a', buildLayout({ hunks: [], leftLineCount: 1, rightLineCount: 1 })).matches.length).toBe(6)
    expect(findMatches(left, right, '', layout).matches).toEqual([])
  })

  it('keeps at most the limit and says so', () => {
    const { matches, capped } = findMatches(left, right, 'a', layout, 3)
    expect(matches.length).toBe(3)
    expect(capped).toBe(true)
  })

  it.each([
    [-1, 3, true, 0],
    [-1, 3, false, 2],
    [2, 3, true, 0],
    [0, 3, false, 2],
    [1, 3, true, 2],
    [0, 0, true, -1],
  ])('from %i of %i (forward %s) steps to %i', (current, count, forward, want) => {
    expect(stepMatch(current, count, forward)).toBe(want)
  })

  it('splits a cell at match edges across inline pieces, marking the current one', () => {
    const pieces = [
      { text: 'ab', changed: false },
      { text: 'cde', changed: true },
    ]
    const hits = matchIndex([
      { side: 'left', line: 0, from: 1, to: 3, row: 0 },
      { side: 'left', line: 0, from: 4, to: 5, row: 0 },
    ]).get('left:0')
    expect(markHits(pieces, hits, 1)).toEqual([
      { text: 'a', changed: false, hit: 0 },
      { text: 'b', changed: false, hit: 1 },
      { text: 'c', changed: true, hit: 1 },
      { text: 'd', changed: true, hit: 0 },
      { text: 'e', changed: true, hit: 2 },
    ])
  })
})
