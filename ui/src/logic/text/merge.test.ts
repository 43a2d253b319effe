import { describe, expect, it } from 'vitest'
import { assembleMerged, mergedStretches, saveEol, stretchOf, toggleDecision, type Decisions } from './merge'

// left:  a b c d e f      right: a B c d E1 E2 f g
const left = ['a', 'b', 'c', 'd', 'e', 'f']
const right = ['a', 'B', 'c', 'd', 'E1', 'E2', 'f', 'g']
const hunks = [
  { a_start: 1, a_count: 1, b_start: 1, b_count: 1 }, // b -> B
  { a_start: 4, a_count: 1, b_start: 4, b_count: 2 }, // e -> E1 E2
  { a_start: 6, a_count: 0, b_start: 7, b_count: 1 }, // + g at the end
]

describe('assembleMerged', () => {
  it.each<[string, Decisions, string[]]>([
    ['no decisions keep the left file', {}, left],
    ['every hunk from the right gives the right file', { 0: 'right', 1: 'right', 2: 'right' }, right],
    ['right on hunk 2 only', { 1: 'right' }, ['a', 'b', 'c', 'd', 'E1', 'E2', 'f']],
    ['left decisions equal no decision', { 0: 'left', 2: 'left' }, left],
    ['a trailing insertion taken from the right', { 2: 'right' }, [...left, 'g']],
  ])('%s', (_name, decisions, want) => {
    expect(assembleMerged(left, right, hunks, decisions)).toEqual(want)
  })

  it('takes a deletion from the right as removing the lines', () => {
    expect(assembleMerged(['x', 'y', 'z'], ['x'], [{ a_start: 1, a_count: 2, b_start: 1, b_count: 0 }], { 0: 'right' })).toEqual(['x'])
  })
})

describe('saveEol', () => {
  it.each([
    ['CRLF', 'CRLF'],
    ['LF', 'LF'],
    ['CR', 'LF'],
    ['MIXED', 'LF'],
    ['NONE', 'LF'],
  ])('%s is saved as %s', (eol, want) => {
    expect(saveEol(eol)).toBe(want)
  })
})

describe('toggleDecision', () => {
  it.each<[string, Decisions, 'left' | 'right', Decisions]>([
    ['undecided takes the side', {}, 'right', { 3: 'right' }],
    ['the same side again undecides', { 3: 'right' }, 'right', {}],
    ['the other side replaces', { 3: 'right' }, 'left', { 3: 'left' }],
  ])('%s', (_name, before, side, after) => {
    expect(toggleDecision(before, 3, side)).toEqual(after)
  })
})

describe('assembleMerged on large hunks', () => {
  // Spreading 200,000 arguments into one call already overflows the stack.
  it('takes a hunk of 200,000 lines without overflowing the stack', () => {
    const big = Array.from({ length: 200_000 }, (_, i) => `r${i}`)
    const out = assembleMerged(['x'], big, [{ a_start: 0, a_count: 1, b_start: 0, b_count: big.length }], { 0: 'right' })
    expect(out.length).toBe(big.length)
    expect(out[199_999]).toBe('r199999')
  })
})

describe('where the assembled lines come from', () => {
  // left: a b c d e, hunks: [1,2) -> 2 right lines, [3,4) -> 1 right line
  const stretchHunks = [
    { a_start: 1, a_count: 1, b_start: 1, b_count: 2 },
    { a_start: 3, a_count: 1, b_start: 4, b_count: 1 },
  ]
  it('matches the assembled lines stretch by stretch', () => {
    const leftLines = ['a', 'b', 'c', 'd', 'e']
    const rightLines = ['a', 'B1', 'B2', 'c', 'D', 'e']
    const decisions = { 0: 'right' as const }
    const lines = assembleMerged(leftLines, rightLines, stretchHunks, decisions)
    const stretches = mergedStretches(leftLines.length, stretchHunks, decisions)
    expect(stretches.map((s) => [s.first, s.count, s.hunk, s.side, s.decided])).toEqual([
      [0, 1, -1, 'left', false],
      [1, 2, 0, 'right', true],
      [3, 1, -1, 'left', false],
      [4, 1, 1, 'left', false],
      [5, 1, -1, 'left', false],
    ])
    expect(stretches.reduce((n, s) => n + s.count, 0)).toBe(lines.length)
    expect(stretchOf(stretches, 2)?.hunk).toBe(0)
    expect(stretchOf(stretches, 4)?.hunk).toBe(1)
    expect(stretchOf(stretches, 6)).toBeNull()
  })
})
