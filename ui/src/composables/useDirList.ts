// The folder view's list: the rows the filter, the differences-only switch
// and the collapsed folders leave, built only where the pane shows; the
// pane's scroll position and height (kept while the view waits behind a text
// comparison); the selected row and folding.
import { computed, nextTick, onBeforeUnmount, ref, shallowRef, watch, type Ref, type ShallowRef } from 'vue'
import type { DirDiffEntry } from '../api/types'
import {
  DIR_HEADER_HEIGHT,
  DIR_ROW_HEIGHT,
  indentPx,
  lastPart,
  rowLook,
  sideText,
  sideTitle,
  visibleRows,
  type DirIndex,
  type VisibleRows,
} from '../logic/dir/dirList'
import { DEFAULT_VIEWPORT, revealRow, rowWindow } from '../logic/rowWindow'

const NO_ROWS: VisibleRows = { entries: new Int32Array(0), context: new Uint8Array(0) }

// One row as the list draws it.
export interface RowView {
  entry: DirDiffEntry
  isDir: boolean
  classes: string[]
  mark: string
  indent: number
  name: string
  leftText: string
  rightText: string
  leftTitle: string
  rightTitle: string
}

export interface DirListSources {
  // The scrolling element of the list, while shown.
  pane: Ref<HTMLElement | null>
  index: ShallowRef<DirIndex | null>
  differencesOnly: Ref<boolean>
  filterText: Ref<string>
  // False while the view is kept behind a text comparison it opened.
  active: () => boolean
}

export function useDirList({ pane, index, differencesOnly, filterText, active }: DirListSources) {
  const collapsed = shallowRef<ReadonlySet<string>>(new Set())
  const selected = ref<string | null>(null)
  const scrollOffset = ref(0)
  const viewportHeight = ref(DEFAULT_VIEWPORT)

  const visibleList = computed(() =>
    index.value
      ? visibleRows(index.value, {
          differencesOnly: differencesOnly.value,
          text: filterText.value,
          collapsed: collapsed.value,
        })
      : NO_ROWS,
  )
  // Entry indexes of the rows, in order.
  const visible = computed(() => visibleList.value.entries)

  // A new filter shows the list from its top.
  watch([differencesOnly, filterText], () => {
    scrollOffset.value = 0
    if (pane.value) pane.value.scrollTop = 0
  })

  const rowWindowNow = computed(() =>
    rowWindow(scrollOffset.value, viewportHeight.value, visible.value.length, DIR_ROW_HEIGHT),
  )

  const rows = computed<RowView[]>(() => {
    const idx = index.value
    if (!idx) return []
    const { startIndex, count } = rowWindowNow.value
    const out: RowView[] = []
    for (let r = startIndex; r < startIndex + count; r++) {
      const i = visible.value[r]
      const entry = idx.entries[i]
      const { mark, classes } = rowLook(entry, idx.differsBelow[i] === 1, visibleList.value.context[r] === 1)
      if (entry.rel_path === selected.value) classes.push('dirtree-row--selected')
      out.push({
        entry,
        isDir: idx.isDir[i] === 1,
        classes,
        mark,
        indent: indentPx(entry.rel_path),
        name: lastPart(entry.rel_path),
        leftText: sideText(entry.left),
        rightText: sideText(entry.right),
        leftTitle: sideTitle(entry.left),
        rightTitle: sideTitle(entry.right),
      })
    }
    return out
  })

  function onScroll() {
    // A hidden pane reports no position worth keeping.
    if (pane.value && active()) scrollOffset.value = pane.value.scrollTop
  }

  let resizeObserver: ResizeObserver | null = null
  watch(pane, (el) => {
    resizeObserver?.disconnect()
    resizeObserver = null
    if (!el) return
    const measure = () => {
      if (active() && el.clientHeight > 0) viewportHeight.value = el.clientHeight
    }
    measure()
    el.scrollTop = scrollOffset.value
    resizeObserver = new ResizeObserver(measure)
    resizeObserver.observe(el)
  })
  onBeforeUnmount(() => resizeObserver?.disconnect())

  // Shown again after a text comparison: back where the user was, with the
  // keys working on the list at once.
  watch(
    () => active(),
    async (shown) => {
      if (!shown) return
      await nextTick()
      if (!pane.value) return
      pane.value.scrollTop = scrollOffset.value
      pane.value.focus({ preventScroll: true })
    },
  )

  function toggleFolder(relPath: string, collapse?: boolean) {
    const next = new Set(collapsed.value)
    const nowCollapsed = collapse ?? !next.has(relPath)
    if (nowCollapsed) next.add(relPath)
    else next.delete(relPath)
    collapsed.value = next
  }

  function selectedPosition(): number {
    const idx = index.value
    if (!idx || selected.value === null) return -1
    const list = visible.value
    for (let r = 0; r < list.length; r++) if (idx.entries[list[r]].rel_path === selected.value) return r
    return -1
  }

  function selectRow(r: number) {
    const idx = index.value
    const list = visible.value
    if (!idx || list.length === 0) return
    const row = Math.max(0, Math.min(list.length - 1, r))
    selected.value = idx.entries[list[row]].rel_path
    const offset = revealRow(scrollOffset.value, viewportHeight.value, row, DIR_ROW_HEIGHT, DIR_HEADER_HEIGHT)
    scrollOffset.value = offset
    if (pane.value) pane.value.scrollTop = offset
  }

  // The selected row's entry index in the result, or -1.
  function selectedEntry(): number {
    const r = selectedPosition()
    return r >= 0 ? visible.value[r] : -1
  }

  function foldSelected(collapse: boolean) {
    const idx = index.value
    const i = selectedEntry()
    if (!idx || i < 0 || idx.isDir[i] !== 1) return false
    toggleFolder(idx.entries[i].rel_path, collapse)
  }

  return {
    scrollOffset,
    visible,
    rowWindowNow,
    rows,
    onScroll,
    collapsed,
    selected,
    toggleFolder,
    selectedPosition,
    selectRow,
    selectedEntry,
    foldSelected,
  }
}
