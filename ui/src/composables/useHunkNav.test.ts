import { describe, expect, it } from 'vitest'
import { shallowRef } from 'vue'
import type { DiffTextResult, Hunk } from '../api/types'
import { buildLayout, type Layout } from '../logic/text/layout'
import { useHunkNav } from './useHunkNav'

const seg = (text: string, changed = false) => ({ text, changed })

// rows: equal 0..9, hunk 0 at 10, equal 11, hunk 1 at 12..13, equal 14..19,
// hunk 2 (an insertion) at 20.
const HUNKS: Hunk[] = [
  // changed from column 6 on the left
  { kind: 'replace', a_start: 10, a_count: 1, b_start: 10, b_count: 1, inline: [{ a_line: 10, b_line: 10, a_segs: [seg('print('), seg('x', true)], b_segs: [seg('print(y)')] }] },
  // no inline pairs: a deletion
  { kind: 'delete', a_start: 12, a_count: 2, b_start: 12, b_count: 0, inline: [] },
  // nothing changed on the left: the right's first change counts
  { kind: 'replace', a_start: 20, a_count: 1, b_start: 18, b_count: 1, inline: [{ a_line: 20, b_line: 18, a_segs: [seg('ab')], b_segs: [seg('ab'), seg('\tc', true)] }] },
]

function navOver(hunks: Hunk[]) {
  const result = shallowRef({ hunks, hunk_count: hunks.length } as unknown as DiffTextResult)
  const layout = shallowRef<Layout | null>(buildLayout({ hunks, leftLineCount: 21, rightLineCount: 19 }))
  const moves: string[] = []
  const nav = useHunkNav(result, layout, {
    scrollTo: (top) => moves.push(`top ${top / 22}`),
    revealCol: (col) => moves.push(`col ${col}`),
  })
  return { nav, moves }
}

describe('useHunkNav', () => {
  it.each([
    ['a change inside the line is brought into view sideways', 0, ['top 8', 'col 6']],
    ['a hunk without inline pairs scrolls back to the line start', 1, ['top 10', 'col 0']],
    ["the right side's change counts when the left has none", 2, ['top 18', 'col 2']],
    ['an index past the end wraps to the first', 3, ['top 8', 'col 6']],
  ])('%s', (_name, j, want) => {
    const { nav, moves } = navOver(HUNKS)
    nav.goTo(j)
    expect(moves).toEqual(want)
    expect(nav.current.value).toBe(j % HUNKS.length)
  })

  it('steps from none to either end, wraps, and starts over after a reset', () => {
    const { nav } = navOver(HUNKS)
    const seen: number[] = []
    for (const step of [nav.prev, nav.next, nav.next, nav.reset, nav.next]) {
      step()
      seen.push(nav.current.value)
    }
    expect(seen).toEqual([2, 0, 1, -1, 0])
  })

  it('does nothing for a result without hunks', () => {
    const { nav, moves } = navOver([])
    nav.next()
    expect(nav.current.value).toBe(-1)
    expect(moves).toEqual([])
  })
})
