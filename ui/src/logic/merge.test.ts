import { describe, expect, it } from 'vitest'
import { assembleMerged, saveEol, toggleDecision, type Decisions } from './merge'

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
