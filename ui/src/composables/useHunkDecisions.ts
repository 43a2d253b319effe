// Which side each hunk takes, as steps that can be undone, and saving the
// merged text. The decisions as last saved mark what is not yet saved: while
// any is, leaving the view asks first.
import { computed, onBeforeUnmount, shallowRef, type Ref } from 'vue'
import { saveDialog, saveMerged } from '../api/commands'
import type { DiffTextResult } from '../api/types'
import { t } from '../i18n'
import { decide, freshHistory, NO_DECISIONS, redo, undo, unsavedCount } from '../logic/decisionHistory'
import { assembleMerged, saveEol, toggleDecision, type Decisions, type Side } from '../logic/text/merge'
import { reportError, showToast } from '../stores/toast'
import { holdWork } from '../stores/workGuard'

export function useHunkDecisions(result: Ref<DiffTextResult | null>, savePath: () => string) {
  const steps = shallowRef(freshHistory())
  const decisions = computed(() => steps.value.present)
  const saved = shallowRef<Decisions>(NO_DECISIONS)
  const unsaved = () => unsavedCount(decisions.value, saved.value)
  onBeforeUnmount(holdWork(unsaved))

  // A new result starts without decisions.
  function reset() {
    steps.value = freshHistory()
    saved.value = NO_DECISIONS
  }

  // Taking the side a hunk already takes leaves it undecided.
  function adopt(hunk: number, side: Side) {
    steps.value = decide(steps.value, toggleDecision(decisions.value, hunk, side))
  }

  async function save() {
    const res = result.value
    if (!res) return
    try {
      // The save dialog: it takes a new file name and confirms replacing one.
      const target = await saveDialog({
        title: t('saveMerged'),
        defaultPath: savePath(),
        filters: [{ name: t('mergedFilterName'), extensions: ['*'] }],
      })
      if (target === null) return
      const lines = assembleMerged(res.left_lines, res.right_lines, res.hunks, decisions.value)
      await saveMerged({
        path: target,
        lines,
        encoding: res.right.encoding,
        had_bom: res.right.had_bom,
        eol: saveEol(res.right.eol),
      })
      saved.value = decisions.value
      showToast(t('saved'))
    } catch (e) {
      reportError(e)
    }
  }

  return {
    decisions,
    count: computed(() => Object.keys(decisions.value).length),
    canUndo: computed(() => steps.value.past.length > 0),
    canRedo: computed(() => steps.value.future.length > 0),
    unsaved,
    reset,
    adopt,
    undo: () => void (steps.value = undo(steps.value)),
    redo: () => void (steps.value = redo(steps.value)),
    save,
  }
}
