// Long lines wrapping inside their half: the switch (remembered for
// comparisons opened later in the session) and, while it is on, the rows'
// heights: estimated from the lines' lengths, then measured as rows are
// drawn. While it is off the rows keep their one fixed height.
import { computed, ref, shallowRef, watch, type Ref } from 'vue'
import type { DiffTextResult } from '../api/types'
import { fixedGeometry, RowHeights, wrappedEstimate, type RowGeometry } from '../logic/rowHeights'
import { ROW_HEIGHT } from '../logic/rowWindow'
import type { Layout } from '../logic/text/layout'

let wrappingNow = false

// Every row's estimated height, walking the segments once.
function estimates(layout: Layout, result: DiffTextResult, perLine: number): Float64Array {
  const out = new Float64Array(layout.totalRows)
  const { left_lines: left, right_lines: right } = result
  layout.segments.forEach((seg, s) => {
    const first = layout.cumRows[s]
    if (seg.type === 'fold') {
      out[first] = ROW_HEIGHT
      return
    }
    const equal = seg.type === 'equal'
    for (let o = 0; o < seg.rows; o++) {
      const a = equal || o < seg.aCount ? (left[seg.aStart + o]?.length ?? 0) : 0
      const b = equal || o < seg.bCount ? (right[seg.bStart + o]?.length ?? 0) : 0
      out[first + o] = wrappedEstimate(a, b, perLine)
    }
  })
  return out
}

export function useWrappedRows(
  layout: Ref<Layout | null>,
  result: Ref<DiffTextResult | null>,
  // Characters that fit on one line of a half's text cell.
  perLine: () => number,
) {
  const on = ref(wrappingNow)
  // Bumped when a measured height changes the geometry.
  const version = ref(0)
  const heights = shallowRef<RowHeights | null>(null)

  // A new grid, another width or the switch starts over from estimates.
  watch(
    [on, layout, result, () => Math.round(perLine())],
    ([wrap, lay, res, per]) => {
      if (!wrap || !lay || !res) {
        heights.value = null
        return
      }
      const guess = estimates(lay, res, per)
      heights.value = new RowHeights(lay.totalRows, (i) => guess[i])
    },
    { immediate: true },
  )

  // A fresh object each time a height changes, so that what reads it updates.
  const geometry = computed<RowGeometry>(() => {
    void version.value
    const h = heights.value
    if (!h) return fixedGeometry(layout.value?.totalRows ?? 0)
    return {
      total: h.total,
      offsetOf: (row) => h.offsetOf(row),
      heightOf: (row) => h.heightOf(row),
      rowAt: (offset) => h.rowAt(offset),
    }
  })

  function toggle() {
    on.value = wrappingNow = !on.value
  }

  // The drawn rows' heights; returns how far the rows above `top` px grew,
  // which the pane scrolls by so that what is in view stays put.
  function measure(drawn: Iterable<{ row: number; height: number }>, top: number): number {
    const h = heights.value
    if (!h) return 0
    let changed = false
    let above = 0
    for (const { row, height } of drawn) {
      const rowBottom = h.offsetOf(row) + h.heightOf(row)
      const delta = h.measure(row, height)
      if (delta === 0) continue
      changed = true
      if (rowBottom <= top) above += delta
    }
    if (changed) version.value++
    return above
  }

  return { on, geometry, toggle, measure }
}

export type WrappedRows = ReturnType<typeof useWrappedRows>
