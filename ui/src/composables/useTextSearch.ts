// Searching both sides of a comparison. The query is searched a moment after
// typing stops, or at once when the user steps before that; a new result is
// searched again for the open query; the current match is brought into view,
// sideways too.
import { computed, nextTick, onScopeDispose, reactive, shallowRef, watch, type Ref } from 'vue'
import type { DiffTextResult } from '../api/types'
import { t } from '../i18n'
import { displayColumns } from '../logic/columns'
import type { Layout } from '../logic/text/layout'
import { findMatches, matchIndex, stepMatch, type Match } from '../logic/text/textSearch'
import type { GridScroller } from './useTextGridScroll'

// How long typing must pause before the query is searched.
export const SEARCH_DELAY_MS = 150

export function useTextSearch(
  result: Ref<DiffTextResult | null>,
  layout: Ref<Layout | null>,
  scroller: Pick<GridScroller, 'showRow' | 'revealCol'>,
  // Puts the focus in the search field (once it shows) and selects its text.
  focusField: () => void,
) {
  const state = reactive({ open: false, query: '', capped: false, current: -1 })
  // Kept out of deep reactivity: a query may match on a million lines.
  const matches = shallowRef<Match[]>([])
  const matchesByLine = shallowRef<ReturnType<typeof matchIndex>>(new Map())
  let timer: ReturnType<typeof setTimeout> | undefined
  onScopeDispose(() => clearTimeout(timer))

  function open() {
    state.open = true
    void nextTick(focusField)
  }

  function close() {
    state.open = false
    state.query = ''
    search()
  }

  function search() {
    clearTimeout(timer)
    timer = undefined
    const res = result.value
    const lay = layout.value
    const found = res && lay ? findMatches(res.left_lines, res.right_lines, state.query, lay) : { matches: [], capped: false }
    matches.value = found.matches
    state.capped = found.capped
    matchesByLine.value = matchIndex(found.matches)
    state.current = -1
    if (found.matches.length > 0) goTo(0)
  }

  function onInput() {
    clearTimeout(timer)
    timer = setTimeout(search, SEARCH_DELAY_MS)
  }

  function step(forward: boolean) {
    // A query typed but not yet searched is searched first.
    if (timer !== undefined) {
      search()
      if (!forward && matches.value.length > 0) goTo(matches.value.length - 1)
      return
    }
    goTo(stepMatch(state.current, matches.value.length, forward))
  }

  function goTo(i: number) {
    const m = matches.value[i]
    if (!m || !result.value) return
    state.current = i
    scroller.showRow(m.row)
    const line = (m.side === 'left' ? result.value.left_lines : result.value.right_lines)[m.line] ?? ''
    scroller.revealCol(displayColumns(line.slice(0, m.from)))
  }

  // "3/12", "3/12+" when the matches were capped, "no matches", or nothing
  // while the field is empty.
  const count = computed(() => {
    const n = matches.value.length
    if (!state.query) return ''
    if (n === 0) return t('searchNone')
    return `${state.current + 1}/${n}${state.capped ? '+' : ''}`
  })

  watch(result, () => {
    if (state.open && state.query) void nextTick(search)
  })

  return { state, matchesByLine, count, open, close, onInput, step }
}
