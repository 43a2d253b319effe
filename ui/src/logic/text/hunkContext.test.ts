import { describe, expect, it } from 'vitest'
import {
  NO_CONTEXT,
  cardRowAt,
  cardRowCount,
  moreAboveRequest,
  moreBelowRequest,
  withAbove,
  withBelow,
  type HunkContext,
} from './hunkContext'

// Left lines: hunk 0 covers 30-31, hunk 1 is an insertion before line 40,
// hunk 2 covers 95-99, the last lines of a 100-line file.
const hunks = [
  { a_start: 30, a_count: 2 },
  { a_start: 40, a_count: 0 },
  { a_start: 95, a_count: 5 },
]
const ctx = (above: number, below: number): HunkContext => ({
  ...NO_CONTEXT,
  above: Array(above).fill('x'),
  below: Array(below).fill('x'),
})

describe('more context windows', () => {
  it.each([
    ['above the first hunk: 20 lines', 0, ctx(0, 0), { start_line: 10, count: 20 }],
    ['above the first hunk again: the rest down to line 0', 0, ctx(20, 0), { start_line: 0, count: 10 }],
    ['above the first hunk, all shown', 0, ctx(30, 0), null],
    ['above an insertion: stops at the previous hunk', 1, ctx(0, 0), { start_line: 32, count: 8 }],
  ])('%s', (_name, k, context, want) => {
    expect(moreAboveRequest('/l', hunks, k, context)).toEqual(want && { path: '/l', ...want })
  })

  it.each([
    ['below the first hunk: stops at the next hunk', 0, ctx(0, 0), { start_line: 32, count: 8 }],
    ['below an insertion: 20 lines from its position', 1, ctx(0, 0), { start_line: 40, count: 20 }],
    ['below the insertion again', 1, ctx(0, 40), { start_line: 80, count: 15 }],
    ['below the last hunk at the end of the file', 2, ctx(0, 0), null],
  ])('%s', (_name, k, context, want) => {
    expect(moreBelowRequest('/l', hunks, k, context, 100)).toEqual(want && { path: '/l', ...want })
  })

  it('a window shorter than asked ends that direction', () => {
    const context = withBelow(NO_CONTEXT, 8, ['a', 'b'])
    expect(context.below).toEqual(['a', 'b'])
    expect(moreBelowRequest('/l', hunks, 0, context, 100)).toBeNull()
    const above = withAbove(withAbove(NO_CONTEXT, 2, ['c', 'd']), 2, ['a', 'b'])
    expect(above.above).toEqual(['a', 'b', 'c', 'd'])
    expect(above.aboveDone).toBe(false)
  })
})

describe('rows of a card', () => {
  it('reads context above, left lines, right lines, context below', () => {
    const hunk = { a_lines: ['old'], b_lines: ['new1', 'new2'] }
    const context = { ...NO_CONTEXT, above: ['before'], below: ['after'] }
    const n = cardRowCount(hunk, context)
    const rows = Array.from({ length: n }, (_, i) => cardRowAt(hunk, context, i))
    expect(rows).toEqual([
      { kind: 'context', text: 'before' },
      { kind: 'del', text: 'old' },
      { kind: 'ins', text: 'new1' },
      { kind: 'ins', text: 'new2' },
      { kind: 'context', text: 'after' },
    ])
  })
})
