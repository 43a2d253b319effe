// Follows a scrolling pane's offset and visible height, which decide the row
// window of a grid of fixed-height rows.
import { onBeforeUnmount, ref, watch, type Ref } from 'vue'
import { DEFAULT_VIEWPORT } from '../logic/rowWindow'

export function usePaneMetrics(pane: Ref<HTMLElement | null>) {
  const scrollOffset = ref(0)
  // 600 px until the pane has been measured.
  const viewportHeight = ref(DEFAULT_VIEWPORT)
  let resizeObserver: ResizeObserver | null = null

  watch(pane, (el) => {
    resizeObserver?.disconnect()
    resizeObserver = null
    if (!el) return
    viewportHeight.value = el.clientHeight || DEFAULT_VIEWPORT
    scrollOffset.value = el.scrollTop
    resizeObserver = new ResizeObserver(() => {
      viewportHeight.value = el.clientHeight || DEFAULT_VIEWPORT
    })
    resizeObserver.observe(el)
  })
  onBeforeUnmount(() => resizeObserver?.disconnect())

  function onScroll() {
    if (pane.value) scrollOffset.value = pane.value.scrollTop
  }

  return { scrollOffset, viewportHeight, onScroll }
}
