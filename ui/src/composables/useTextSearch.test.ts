import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, shallowRef } from 'vue'
import type { DiffTextResult } from '../api/types'
import { buildLayout, type Layout } from '../logic/text/layout'
import { SEARCH_DELAY_MS, useTextSearch } from './useTextSearch'

// Two equal sides of plain lines: row n shows line n on both.
function resultOf(left: string[], right: string[] = left): DiffTextResult {
  const info = { encoding: 'UTF-8', had_bom: false, eol: 'lf', line_count: left.length }
  return {
    left: info,
    right: { ...info, line_count: right.length },
    left_lines: left,
    right_lines: right,
    hunks: [],
    hunk_count: 0,
    left_binary: false,
    right_binary: false,
    degraded: null,
  } as unknown as DiffTextResult
}

const layoutOf = (r: DiffTextResult) =>
  buildLayout({ hunks: r.hunks, leftLineCount: r.left.line_count, rightLineCount: r.right.line_count })

// A search over `lines` whose scroller writes each move to a log.
function searchOver(lines: string[]) {
  const first = resultOf(lines)
  const result = shallowRef<DiffTextResult | null>(first)
  const layout = shallowRef<Layout | null>(layoutOf(first))
  const moves: string[] = []
  let focused = 0
  const scope = effectScope()
  const search = scope.run(() =>
    useTextSearch(
      result,
      layout,
      { showRow: (row) => moves.push(`row ${row}`), revealCol: (col) => moves.push(`col ${col}`) },
      () => focused++,
    ),
  )!
  const replace = (next: DiffTextResult) => {
    result.value = next
    layout.value = layoutOf(next)
  }
  return { search, moves, replace, focused: () => focused, stop: () => scope.stop() }
}

const type = (search: ReturnType<typeof searchOver>['search'], query: string) => {
  search.state.query = query
  search.onInput()
}

const LINES = ['alpha', 'needle one', 'beta', '中文needle', 'gamma']

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('useTextSearch', () => {
  it('searches once typing pauses and shows the first match, sideways too', () => {
    const { search, moves } = searchOver(LINES)
    type(search, 'NEEDLE')
    vi.advanceTimersByTime(SEARCH_DELAY_MS - 1)
    expect(search.matchesByLine.value.size).toBe(0)
    expect(moves).toEqual([])
    vi.advanceTimersByTime(1)
    // Both sides hold each line: four matches, the left side first in a row.
    expect(search.count.value).toBe('1/4')
    expect(moves).toEqual(['row 1', 'col 0'])
  })

  it('counts wide characters before a match in columns', () => {
    const { search, moves } = searchOver(LINES)
    type(search, 'needle')
    vi.advanceTimersByTime(SEARCH_DELAY_MS)
    search.step(true)
    search.step(true)
    expect(search.count.value).toBe('3/4')
    expect(moves.slice(-2)).toEqual(['row 3', 'col 4'])
  })

  it.each([
    ['forward goes to the first match', true, '1/4', 'row 1'],
    ['backward goes to the last match', false, '4/4', 'row 3'],
  ])('a step before the pause searches at once: %s', (_name, forward, count, row) => {
    const { search, moves } = searchOver(LINES)
    type(search, 'needle')
    search.step(forward)
    expect(search.count.value).toBe(count)
    expect(moves.at(-2)).toBe(row)
    // The pending search is dropped rather than run again over the step.
    vi.advanceTimersByTime(SEARCH_DELAY_MS)
    expect(search.count.value).toBe(count)
  })

  it('steps wrap around both ways', () => {
    const { search } = searchOver(LINES)
    type(search, 'needle')
    vi.advanceTimersByTime(SEARCH_DELAY_MS)
    search.step(false)
    expect(search.count.value).toBe('4/4')
    search.step(true)
    expect(search.count.value).toBe('1/4')
  })

  it('tells when nothing matches, and nothing for an empty field', () => {
    const { search, moves } = searchOver(LINES)
    type(search, 'absent')
    vi.advanceTimersByTime(SEARCH_DELAY_MS)
    expect(search.count.value).not.toBe('')
    expect(search.matchesByLine.value.size).toBe(0)
    type(search, '')
    vi.advanceTimersByTime(SEARCH_DELAY_MS)
    expect(search.count.value).toBe('')
    expect(moves).toEqual([])
  })

  it('opening asks for the focus once the field shows; closing clears the query and the marks', async () => {
    const { search, focused } = searchOver(LINES)
    search.open()
    expect(focused()).toBe(0)
    await nextTick()
    expect(focused()).toBe(1)
    type(search, 'needle')
    vi.advanceTimersByTime(SEARCH_DELAY_MS)
    expect(search.matchesByLine.value.size).toBe(4)
    search.close()
    expect(search.state).toMatchObject({ open: false, query: '', current: -1 })
    expect(search.matchesByLine.value.size).toBe(0)
  })

  it('a new result is searched again while the search is open, and not once it is closed', async () => {
    const { search, replace } = searchOver(LINES)
    search.open()
    type(search, 'needle')
    vi.advanceTimersByTime(SEARCH_DELAY_MS)
    replace(resultOf(['needle', 'needle', 'needle']))
    await nextTick()
    await nextTick()
    expect(search.count.value).toBe('1/6')
    search.close()
    search.state.query = 'needle'
    replace(resultOf(LINES))
    await nextTick()
    await nextTick()
    expect(search.matchesByLine.value.size).toBe(0)
  })

  it('a search still pending when the view goes away never runs', () => {
    const { search, moves, stop } = searchOver(LINES)
    type(search, 'needle')
    stop()
    vi.advanceTimersByTime(SEARCH_DELAY_MS)
    expect(moves).toEqual([])
  })
})
