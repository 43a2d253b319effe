import { describe, expect, it } from 'vitest'
import { buildLayout } from './layout'
import { hunkKind, markerPercent, nextHunk, prevHunk, scrollOffsetForHunk, wrapHunk } from './hunkNav'

describe('stepping between hunks', () => {
  it.each([
    ['↓ from none goes to the first', nextHunk(-1, 4), 0],
    ['↓ from the last wraps to the first', nextHunk(3, 4), 0],
    ['↓ steps forward', nextHunk(1, 4), 2],
    ['↑ from the first wraps to the last', prevHunk(0, 4), 3],
    ['↑ from none goes to the last', prevHunk(-1, 4), 3],
    ['↑ steps back', prevHunk(2, 4), 1],
    ['an index of -1 is the last hunk', wrapHunk(-1, 4), 3],
    ['an index past the end wraps', wrapHunk(9, 4), 1],
  ])('%s', (_name, got, want) => {
    expect(got).toBe(want)
  })
})

describe('positions of hunks', () => {
  // rows: equal 0..9, hunk 0 at 10, equal 11, hunk 1 at 12..13, equal 14..19
  const layout = buildLayout({
    hunks: [
      { a_start: 10, a_count: 1, b_start: 10, b_count: 1 },
      { a_start: 12, a_count: 2, b_start: 12, b_count: 0 },
    ],
    leftLineCount: 20,
    rightLineCount: 18,
  })

  it('scrolls so that the hunk is the third visible row', () => {
    expect(scrollOffsetForHunk(layout, 0)).toBe(8 * 22)
    expect(scrollOffsetForHunk(layout, 1)).toBe(10 * 22)
  })

  it('scrolls to the top for a hunk in the first two rows', () => {
    const top = buildLayout({ hunks: [{ a_start: 1, a_count: 1, b_start: 1, b_count: 1 }], leftLineCount: 5, rightLineCount: 5 })
    expect(scrollOffsetForHunk(top, 0)).toBe(0)
  })

  it('places gutter markers by the first row of the hunk', () => {
    expect(markerPercent(layout, 0)).toBeCloseTo(50)
    expect(markerPercent(layout, 1)).toBeCloseTo(60)
  })
})

describe('kinds of hunks on the overview strip', () => {
  it.each([
    [2, 0, 'delete'],
    [0, 3, 'insert'],
    [1, 2, 'replace'],
  ])('%i left and %i right lines: %s', (a_count, b_count, kind) => {
    expect(hunkKind({ a_count, b_count })).toBe(kind)
  })
})
