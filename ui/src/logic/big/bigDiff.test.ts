import { describe, expect, it } from 'vitest'
import type { BigDiffResult, ByteRegion } from '../../api/types'
import {
  BINARY_EXTENSIONS,
  bigSummaryText,
  isCoarse,
  canStep,
  comparisonMode,
  hunkChip,
  hunkRangeText,
  regionText,
  stepHunk,
} from './bigDiff'

describe('which comparison a pair gets', () => {
  it.each<[string, string, string, boolean, 'binary' | 'text']>([
    ['.PNG on the left with .txt on the right', '/d/Logo.PNG', '/d/notes.txt', false, 'binary'],
    ['a binary name on the right only', '/d/a.log', '/d/b.tar', false, 'binary'],
    ['two text names', '/d/a.log', '/d/b.csv', false, 'text'],
    ['the extension must end the path', '/d/png.txt', '/d/a.zip.txt', false, 'text'],
    ['binary content known from the text view', '/d/a.dat', '/d/b.dat', true, 'binary'],
  ])('%s', (_name, left, right, force, mode) => {
    expect(comparisonMode(left, right, force)).toBe(mode)
  })

  it('knows 33 binary extensions', () => {
    expect(new Set(BINARY_EXTENSIONS).size).toBe(33)
  })
})

describe('hunk card header', () => {
  it.each([
    ['a replacement', { a_start: 9, a_count: 2, b_start: 9, b_count: 3 }, 'L10-11 → L10-12'],
    ['a pure insertion at left line 5', { a_start: 4, a_count: 0, b_start: 4, b_count: 2 }, 'L5-4 → L5-6'],
    ['a deletion at the start', { a_start: 0, a_count: 1, b_start: 0, b_count: 0 }, 'L1-1 → L1-0'],
  ])('range of %s', (_name, hunk, text) => {
    expect(hunkRangeText(hunk)).toBe(text)
  })

  it.each([
    ['replace', '~'],
    ['delete', '-'],
    ['insert', '+'],
  ])('chip of %s', (kind, chip) => {
    expect(hunkChip(kind)).toBe(chip)
  })
})

describe('byte region card', () => {
  it('reads the offsets and lengths of both sides', () => {
    const region: ByteRegion = { a_start: 16, a_end: 32, b_start: 16, b_end: 32, a_preview: '', b_preview: '' }
    expect(regionText(region)).toBe(' 左: 16-32 (16 B) · 右: 16-32 (16 B) ')
  })
})

describe('previous and next without wrapping', () => {
  it.each<[string, number, number, 1 | -1, number]>([
    ['next steps forward', 0, 3, 1, 1],
    ['next stops at the last', 2, 3, 1, 2],
    ['previous steps back', 2, 3, -1, 1],
    ['previous stops at the first', 0, 3, -1, 0],
    ['one hunk: next stays', 0, 1, 1, 0],
    ['one hunk: previous stays', 0, 1, -1, 0],
    ['no hunks: next stays at none', -1, 0, 1, -1],
  ])('%s', (_name, current, count, delta, want) => {
    expect(stepHunk(current, count, delta)).toBe(want)
    expect(canStep(current, count, delta)).toBe(want !== current)
  })
})

describe('top bar and coarse blocks', () => {
  it('sizes read in the folder view\'s units', () => {
    const r = { left_size: 113_246_208, right_size: 1023, left_lines: 12, right_lines: 3 } as BigDiffResult
    expect(bigSummaryText(r, '行')).toBe('108.0MB → 1023B · 12 → 3 行')
  })

  it.each([
    ['lines delivered', { a_count: 2, b_count: 1, a_lines: ['a', 'b'], b_lines: ['c'] }, false],
    ['a pure insertion has no left lines by nature', { a_count: 0, b_count: 1, a_lines: [], b_lines: ['c'] }, false],
    ['no lines for a block that has some', { a_count: 181_000, b_count: 181_000, a_lines: [], b_lines: [] }, true],
  ])('%s', (_name, hunk, want) => expect(isCoarse(hunk)).toBe(want))
})
