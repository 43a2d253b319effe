// The current hunk and the moves between hunks: going to one scrolls its
// first row to the third visible row and brings its first change into view
// sideways; "next" after the last comes back to the first.
import { ref, type Ref } from 'vue'
import type { DiffTextResult } from '../api/types'
import { firstChangedColumn } from '../logic/columns'
import { nextHunk, prevHunk, scrollOffsetForHunk, wrapHunk } from '../logic/text/hunkNav'
import type { Layout } from '../logic/text/layout'
import type { GridScroller } from './useTextGridScroll'

export function useHunkNav(
  result: Ref<DiffTextResult | null>,
  layout: Ref<Layout | null>,
  scroller: Pick<GridScroller, 'scrollTo' | 'revealCol'> & Partial<Pick<GridScroller, 'offsetOfRow'>>,
) {
  // -1 until the user (or a new result) picks a hunk.
  const current = ref(-1)
  const count = () => result.value?.hunk_count ?? 0

  function goTo(j: number) {
    const lay = layout.value
    const n = count()
    if (!lay || n === 0) return
    const k = wrapHunk(j, n)
    current.value = k
    scroller.scrollTo(scrollOffsetForHunk(lay, k, scroller.offsetOfRow))
    // A change far to the right is brought into view too.
    const first = result.value!.hunks[k].inline[0]
    const col = first ? (firstChangedColumn(first.a_segs) ?? firstChangedColumn(first.b_segs)) : null
    scroller.revealCol(col ?? 0)
  }

  return {
    current,
    goTo,
    next: () => goTo(nextHunk(current.value, count())),
    prev: () => goTo(prevHunk(current.value, count())),
    reset: () => (current.value = -1),
  }
}
