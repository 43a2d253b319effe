import { describe, expect, it } from 'vitest'
import type { DiffTextResult, Hunk } from '../../api/types'
import { t } from '../../i18n'
import { gridRows, type RowsInput } from './gridRows'
import { buildLayout } from './layout'

const seg = (text: string, changed = false) => ({ text, changed })

// rows: 0 equal, 1..2 hunk 0 (two changed lines, an inline pair for the
// first), 3 equal, 4 hunk 1 (a line only the right has).
const HUNKS: Hunk[] = [
  {
    kind: 'replace',
    a_start: 1,
    a_count: 2,
    b_start: 1,
    b_count: 2,
    inline: [{ a_line: 1, b_line: 1, a_segs: [seg('b'), seg('1', true)], b_segs: [seg('B', true), seg('1')] }],
  },
  { kind: 'insert', a_start: 4, a_count: 0, b_start: 4, b_count: 1, inline: [] },
]
const RESULT = {
  left_lines: ['a', 'b1', 'b2', 'c'],
  right_lines: ['a', 'B1', 'B2', 'c', 'd'],
  hunks: HUNKS,
  hunk_count: 2,
} as unknown as DiffTextResult

function rows(over: Partial<RowsInput> = {}) {
  return gridRows({
    result: RESULT,
    layout: buildLayout({ hunks: HUNKS, leftLineCount: 4, rightLineCount: 5 }),
    startIndex: 0,
    count: 50,
    current: -1,
    decisions: {},
    hits: new Map(),
    currentHit: -1,
    colours: null,
    ...over,
  })
}

const texts = (pieces: readonly { text: string }[]) => pieces.map((p) => p.text).join('|')

describe('gridRows', () => {
  it('builds each row in view with its kind, numbers, text and adopt buttons', () => {
    const got = rows({ current: 1, decisions: { 0: 'left' } }).map((r) => ({
      row: r.grid.row,
      classes: r.classes.join(' '),
      numbers: r.halves.map((h) => h.lineNumber),
      text: r.halves.map((h) => texts(h.pieces)),
      adopt: r.halves.map((h) => (h.adoptable ? h.caption : null)),
      first: r.first,
    }))
    expect(got).toEqual([
      { row: 0, classes: 'diff-row diff-mono', numbers: [1, 1], text: ['a', 'a'], adopt: [null, null], first: false },
      // the inline pair splits the first line; the left side is decided
      { row: 1, classes: 'diff-row diff-mono diff-row--mod', numbers: [2, 2], text: ['b|1', 'B|1'], adopt: [t('adoptedLeftMark'), '→'], first: true },
      // only a hunk's first row is its stop in the Tab order
      { row: 2, classes: 'diff-row diff-mono diff-row--mod', numbers: [3, 3], text: ['b2', 'B2'], adopt: [t('adoptedLeftMark'), '→'], first: false },
      { row: 3, classes: 'diff-row diff-mono', numbers: [4, 4], text: ['c', 'c'], adopt: [null, null], first: false },
      // the current hunk; the left side has no line, so nothing to adopt there
      { row: 4, classes: 'diff-row diff-mono diff-row--ins diff-row--cursor', numbers: ['', 5], text: ['', 'd'], adopt: [null, '→'], first: true },
    ])
  })

  it('builds only the window, and knows a hunk row continues one above it', () => {
    const got = rows({ startIndex: 2, count: 10 })
    expect(got.map((r) => [r.grid.row, r.first])).toEqual([
      [2, false],
      [3, false],
      [4, true],
    ])
  })

  it('marks search hits within the pieces, the current one apart, over the inline changes', () => {
    const hits = new Map([
      ['left:1', [{ from: 0, to: 2, index: 0 }]],
      ['right:1', [{ from: 0, to: 2, index: 1 }]],
    ])
    const [, row] = rows({ hits, currentHit: 1 })
    expect(row.halves.map((h) => h.pieces.map((p) => [p.text, p.changed, p.hit]))).toEqual([
      [
        ['b', false, 1],
        ['1', true, 1],
      ],
      [
        ['B', true, 2],
        ['1', false, 2],
      ],
    ])
  })
})
