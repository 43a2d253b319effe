// Folding what is equal in the text grid: the switch and the context (both
// remembered for comparisons opened later in the session), the fold rows the
// user opened, and the grid as shown. Rows of the whole grid (hunk starts,
// search matches, a line to go to) reach the shown grid through `reveal`,
// which opens the fold that hides them.
import { computed, ref, shallowRef, watch, type Ref } from 'vue'
import { findSegment, type Layout } from '../logic/text/layout'
import {
  clampContext,
  DEFAULT_CONTEXT,
  foldAt,
  foldLayout,
  normalizeRanges,
  openingOf,
  visibleRow,
  type FoldOpening,
  type RowRange,
} from '../logic/text/folds'

let foldingNow = false
let contextNow = DEFAULT_CONTEXT

export function useTextFolds(layout: Ref<Layout | null>) {
  const on = ref(foldingNow)
  const context = ref(contextNow)
  const opened = shallowRef<RowRange[]>([])
  // A new comparison starts folded again.
  watch(layout, () => (opened.value = []))

  const folded = computed(() => (layout.value && on.value ? foldLayout(layout.value, context.value, opened.value) : null))
  const shown = computed<Layout | null>(() => folded.value ?? layout.value)

  function toggle() {
    on.value = foldingNow = !on.value
  }

  function setContext(n: number) {
    context.value = contextNow = clampContext(n)
  }

  function open(row: number, how: FoldOpening) {
    const fold = folded.value && foldAt(folded.value, row)
    if (fold) opened.value = normalizeRanges([...opened.value, openingOf(fold, how)])
  }

  // The shown row of the whole grid's row `baseRow`, opening its fold first.
  function reveal(baseRow: number): number {
    const before = folded.value
    if (!before) return baseRow
    const fold = foldAt(before, visibleRow(before, baseRow))
    if (fold) opened.value = normalizeRanges([...opened.value, fold])
    return visibleRow(folded.value!, baseRow)
  }

  // The whole grid's row shown at `row` (a fold row stands for its first).
  function baseRowOf(row: number): number {
    const f = folded.value
    if (!f) return row
    const s = findSegment(f.cumRows, row)
    if (s < 0) return row
    return f.baseRows[s] + (f.segments[s].type === 'fold' ? 0 : row - f.cumRows[s])
  }

  return { on, context, shown, toggle, setContext, open, reveal, baseRowOf }
}

export type TextFolds = ReturnType<typeof useTextFolds>
