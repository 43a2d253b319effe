// The text grid's two halves scroll sideways together: one offset, shown by
// shifting every text cell (a CSS variable on the pane, so rows need not be
// rebuilt), moved by a sideways wheel or Shift+wheel over the grid and by one
// scroll bar under it.
import { computed, onBeforeUnmount, ref, watch, type Ref } from 'vue'
import { clampOffset, revealColumn } from '../logic/columns'

// What a half holds beside its text: the line number cell (52 px), the text
// cell's right padding (12 px), the adopt button with its margin, and the
// divider.
const HALF_CHROME = 52 + 12 + 40 + 1

export function useHorizontalScroll(
  pane: Ref<HTMLElement | null>,
  bar: Ref<HTMLElement | null>,
  probe: Ref<HTMLElement | null>,
  columns: Ref<number>,
) {
  const offset = ref(0)
  const charWidth = ref(7.5)
  const paneWidth = ref(0)
  let observer: ResizeObserver | null = null

  const cellWidth = computed(() => Math.max(0, paneWidth.value / 2 - HALF_CHROME))
  // Room for a caret after the widest line.
  const contentWidth = computed(() => Math.ceil((columns.value + 1) * charWidth.value))
  const range = computed(() => Math.max(0, contentWidth.value - cellWidth.value))

  function measure() {
    const el = pane.value
    if (!el) return
    paneWidth.value = el.clientWidth
    if (probe.value) charWidth.value = probe.value.getBoundingClientRect().width / 10 || charWidth.value
  }

  watch(pane, (el) => {
    observer?.disconnect()
    observer = null
    if (!el) return
    measure()
    observer = new ResizeObserver(measure)
    observer.observe(el)
  })
  onBeforeUnmount(() => observer?.disconnect())

  function moveTo(next: number) {
    offset.value = clampOffset(next, contentWidth.value, cellWidth.value)
  }
  watch([contentWidth, cellWidth], () => moveTo(offset.value))
  watch([offset, pane], ([x]) => {
    pane.value?.style.setProperty('--text-shift', `${-x}px`)
    if (bar.value && Math.abs(bar.value.scrollLeft - x) >= 1) bar.value.scrollLeft = x
  })

  function onWheel(event: WheelEvent) {
    const dx = event.deltaX !== 0 ? event.deltaX : event.shiftKey ? event.deltaY : 0
    if (dx === 0 || range.value === 0) return
    // A sideways-only gesture is ours; a diagonal one still scrolls the rows.
    if (event.deltaY === 0 || event.shiftKey) event.preventDefault()
    moveTo(offset.value + dx)
  }

  function onBarScroll() {
    if (bar.value) moveTo(bar.value.scrollLeft)
  }

  // Scrolls sideways so that column `col` shows.
  function revealCol(col: number) {
    moveTo(revealColumn(offset.value, col, charWidth.value, cellWidth.value))
  }

  return { offset, range, onWheel, onBarScroll, revealCol, charWidth, cellWidth }
}
