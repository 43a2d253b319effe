// More unchanged lines around the hunks of a large-file comparison, read
// from the left file CONTEXT_STEP lines at a time on request; what each
// hunk has gained so far, and which requests are out.
import { ref, shallowRef } from 'vue'
import { fetchRange } from '../api/commands'
import type { BigDiffResult } from '../api/types'
import type { TextKey } from '../i18n'
import {
  NO_CONTEXT,
  moreAboveRequest,
  moreBelowRequest,
  withAbove,
  withBelow,
  type HunkContext,
} from '../logic/text/hunkContext'
import { reportError } from '../stores/toast'

export type Where = 'above' | 'below'
// The two buttons of a hunk card.
export const MORE_CONTEXT: { where: Where; caption: TextKey }[] = [
  { where: 'above', caption: 'moreAbove' },
  { where: 'below', caption: 'moreBelow' },
]

// left: the left file's path; result: the text comparison shown, if any.
export function useMoreContext(left: () => string, result: () => BigDiffResult | null) {
  const contexts = shallowRef<HunkContext[]>([])
  const fetching = ref(new Set<string>())

  // A new result: no hunk has more context yet.
  function resetContexts(hunkCount: number) {
    contexts.value = Array.from({ length: hunkCount }, () => NO_CONTEXT)
  }

  function contextRequest(k: number, where: Where) {
    const res = result()
    if (!res) return null
    const context = contexts.value[k] ?? NO_CONTEXT
    return where === 'above'
      ? moreAboveRequest(left(), res.hunks, k, context)
      : moreBelowRequest(left(), res.hunks, k, context, res.left_lines)
  }

  function canFetch(k: number, where: Where): boolean {
    return !fetching.value.has(`${k}:${where}`) && contextRequest(k, where) !== null
  }

  async function moreContext(k: number, where: Where) {
    const request = contextRequest(k, where)
    const shown = result()
    if (!request || !shown) return
    const key = `${k}:${where}`
    fetching.value.add(key)
    try {
      const window = await fetchRange(request)
      // A newer comparison replaced the one asked about.
      if (result() !== shown) return
      const next = contexts.value.slice()
      const context = next[k] ?? NO_CONTEXT
      next[k] = where === 'above' ? withAbove(context, request.count, window.lines) : withBelow(context, request.count, window.lines)
      contexts.value = next
    } catch (failure) {
      reportError(failure)
    } finally {
      fetching.value.delete(key)
    }
  }

  return { contexts, resetContexts, canFetch, moreContext }
}
