import { describe, expect, it } from 'vitest'
import type { MergeRegion, RegionKind } from '../../api/types'
import {
  assembleThreeWay,
  baseRangeText,
  stepConflict,
  cardRegions,
  decidedCount,
  linesFromEdit,
  mergeHistoryResult,
  mergeHistoryRight,
  mergeRecording,
  regionContext,
  regionOutput,
  saveFormFields,
  splitMergeHistory,
  undecidedCount,
  type ConflictDecision,
  type MergeDecisions,
} from './threeWay'

const region = (kind: RegionKind, base: string[], left: string[], right: string[], baseStart = 0): MergeRegion => ({
  kind,
  base_start: baseStart,
  base_count: base.length,
  left_start: 0,
  left_count: left.length,
  right_start: 0,
  right_count: right.length,
  base_lines: base,
  left_lines: left,
  right_lines: right,
})

const conflict = region('conflict', ['b'], ['L1', 'L2'], ['R'])

describe('regionOutput', () => {
  it.each<[string, MergeRegion, ConflictDecision | undefined, string[]]>([
    ['"same" gives its left lines', region('same', ['s'], ['s'], ['s']), undefined, ['s']],
    ['"auto_left" gives the left lines', region('auto_left', ['b'], ['L'], ['b']), undefined, ['L']],
    ['"auto_right" gives the right lines', region('auto_right', ['b'], ['b'], ['R']), undefined, ['R']],
    ['"auto_both" gives the left lines', region('auto_both', ['b'], ['X'], ['X']), undefined, ['X']],
    ['an automatic region ignores a decision', region('auto_right', ['b'], ['b'], ['R']), 'left', ['R']],
    ['an undecided conflict keeps the base', conflict, undefined, ['b']],
    ['a conflict decided for the left', conflict, 'left', ['L1', 'L2']],
    ['a conflict decided for the right', conflict, 'right', ['R']],
    ['a conflict decided for the base', conflict, 'base', ['b']],
    ['"both" gives the left lines then the right lines', conflict, 'both', ['L1', 'L2', 'R']],
    ['an edit gives the edited lines', conflict, { edited: ['E'] }, ['E']],
    ['an edit to nothing removes the region', conflict, { edited: [] }, []],
    ['a left deletion decided for the left', region('conflict', ['b'], [], ['R']), 'left', []],
  ])('%s', (_name, r, decision, want) => {
    expect(regionOutput(r, decision)).toEqual(want)
  })
})

describe('assembleThreeWay', () => {
  const regions = [
    region('same', ['a'], ['a'], ['a']),
    region('auto_right', ['b'], ['b'], ['B']),
    conflict,
    region('same', ['z'], ['z'], ['z']),
    region('conflict', [], ['x'], ['y']),
  ]
  it.each<[string, MergeDecisions, string[]]>([
    ['undecided conflicts keep the base', {}, ['a', 'B', 'b', 'z']],
    ['each conflict with its own decision', { 2: 'both', 4: 'right' }, ['a', 'B', 'L1', 'L2', 'R', 'z', 'y']],
    ['an edit in place of its region', { 2: { edited: ['E1', 'E2'] }, 4: 'left' }, ['a', 'B', 'E1', 'E2', 'z', 'x']],
  ])('%s', (_name, decisions, want) => {
    expect(assembleThreeWay(regions, decisions)).toEqual(want)
  })
})

describe('decided and undecided conflicts', () => {
  const regions = [region('same', [], [], []), conflict, region('auto_left', [], [], []), conflict, conflict]
  it.each<[string, MergeDecisions, number, number]>([
    ['nothing decided', {}, 0, 3],
    ['one of three decided', { 3: 'left' }, 1, 2],
    ['base, both and an edit count like the others', { 1: 'base', 3: 'both', 4: { edited: [] } }, 3, 0],
    ['a decision on a region that is no conflict does not count', { 0: 'left', 2: 'right', 1: 'right' }, 1, 2],
  ])('%s', (_name, decisions, decided, undecided) => {
    expect(decidedCount(regions, decisions)).toBe(decided)
    expect(undecidedCount(regions, 3, decisions)).toBe(undecided)
  })
})

describe('baseRangeText', () => {
  it.each([
    [4, 3, 'base 5-7'],
    [4, 1, 'base 5'],
    [4, 0, 'base 5'],
    [0, 2, 'base 1-2'],
  ])('base_start %i, base_count %i reads %s', (start, count, want) => {
    expect(baseRangeText({ base_start: start, base_count: count })).toBe(want)
  })
})

describe('cardRegions', () => {
  const kinds: RegionKind[] = ['same', 'auto_left', 'same', 'conflict', 'auto_both', 'same']
  it('lists every region but "same" and counts the folded ones', () => {
    expect(cardRegions(kinds.map((kind) => ({ kind })))).toEqual({ cards: [1, 3, 4], sameCount: 3 })
  })
  it('lists every region in order once the unchanged ones are opened', () => {
    expect(cardRegions(kinds.map((kind) => ({ kind })), true)).toEqual({ cards: [0, 1, 2, 3, 4, 5], sameCount: 3 })
  })
})

describe('regionContext', () => {
  const lines = (n: number, from: number) => Array.from({ length: n }, (_, i) => `s${from + i}`)
  const same = (n: number, baseStart: number) => {
    const text = lines(n, baseStart + 1)
    return region('same', text, text, text, baseStart)
  }
  const numbered = (...numbers: number[]) => numbers.map((number) => ({ number, text: `s${number}` }))

  it.each([
    {
      name: 'the last and first three lines of long unchanged neighbours, numbered in the base',
      regions: [same(10, 0), region('conflict', ['c'], ['L'], ['R'], 10), same(10, 11)],
      index: 1,
      before: numbered(8, 9, 10),
      after: numbered(12, 13, 14),
    },
    {
      name: 'all of a short neighbour',
      regions: [same(2, 0), region('conflict', ['c'], ['L'], ['R'], 2), same(1, 3)],
      index: 1,
      before: numbered(1, 2),
      after: numbered(4),
    },
    {
      name: 'nothing at the ends of the file',
      regions: [region('conflict', ['c'], ['L'], ['R'], 0)],
      index: 0,
      before: [],
      after: [],
    },
    {
      name: 'nothing from a neighbour that has its own card',
      regions: [region('auto_left', ['a'], ['A'], ['a'], 0), region('conflict', ['c'], ['L'], ['R'], 1), same(3, 2)],
      index: 1,
      before: [],
      after: numbered(3, 4, 5),
    },
  ])('$name', ({ regions, index, before, after }) => {
    expect(regionContext(regions, index)).toEqual({ before, after })
  })
})

describe('linesFromEdit', () => {
  it.each<[string, string, string[], string[]]>([
    ['lines split at every line break', 'a\r\nb\rc\nd', ['x'], ['a', 'b', 'c', 'd']],
    ['an empty text is no lines', '', ['x'], []],
    ['a trailing break keeps an empty last line', 'a\n', ['x'], ['a', '']],
    ['an unchanged text keeps a single empty line', '', [''], ['']],
  ])('%s', (_name, text, original, want) => {
    expect(linesFromEdit(text, original)).toEqual(want)
  })
})

describe('saveFormFields', () => {
  it.each([
    ['utf8' as const, { encoding: 'GBK', had_bom: false, eol: 'CRLF' }, { encoding: 'UTF-8', had_bom: false, eol: 'LF' }],
    ['left' as const, { encoding: 'GBK', had_bom: false, eol: 'CRLF' }, { encoding: 'GBK', had_bom: false, eol: 'CRLF' }],
    ['left' as const, { encoding: 'UTF-16LE', had_bom: true, eol: 'MIXED' }, { encoding: 'UTF-16LE', had_bom: true, eol: 'LF' }],
    ['left' as const, undefined, { encoding: 'UTF-8', had_bom: false, eol: 'LF' }],
  ])('%s with %o writes %o', (form, left, want) => {
    expect(saveFormFields(form, left)).toEqual(want)
  })
})

describe('merge history entries', () => {
  it('records the conflict count and joins the revisions with " + "', () => {
    expect(mergeHistoryResult(2)).toBe('2 冲突')
    expect(mergeHistoryRight('/l.txt', '/r.txt')).toBe('/l.txt + /r.txt')
  })

  it('records the base and both revisions in the history, and the revisions as the recent pair', () => {
    expect(mergeRecording({ base_path: '/b.txt', left_path: '/l.txt', right_path: '/r.txt' }, 1)).toEqual({
      kind: 'merge',
      left: '/b.txt',
      right: '/l.txt + /r.txt',
      result: '1 冲突',
      recent: { left: '/l.txt', right: '/r.txt' },
    })
  })

  it.each<[string, string, [string, string] | null]>([
    ['one separator splits', '/a/l.txt + /a/r.txt', ['/a/l.txt', '/a/r.txt']],
    ['a plus without spaces belongs to the path', '/a/c++.txt + /b/x+y.txt', ['/a/c++.txt', '/b/x+y.txt']],
    ['two separators are ambiguous', '/a/x + y.txt + /b/r.txt', null],
    ['no separator', '/a/l.txt', null],
    ['an empty side', ' + /b/r.txt', null],
  ])('%s', (_name, rightPath, want) => {
    expect(splitMergeHistory(rightPath)).toEqual(want)
  })
})

describe('stepping through conflicts', () => {
  const regions = (['same', 'conflict', 'auto_left', 'conflict', 'same'] as const).map((kind) => ({ kind }))
  it.each([
    ['forward from none: the first', -1, 1, 1],
    ['back from none: the last', -1, -1, 3],
    ['forward skips merged regions', 1, 1, 3],
    ['forward from the last wraps', 3, 1, 1],
    ['back from the first wraps', 1, -1, 3],
    ['from a merged region forward', 2, 1, 3],
  ] as const)('%s', (_name, current, step, want) => {
    expect(stepConflict(regions, current, step)).toBe(want)
  })
  it('finds nothing without conflicts', () => {
    expect(stepConflict([{ kind: 'same' }], -1, 1)).toBe(-1)
  })
})
