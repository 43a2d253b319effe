// Saving a merge: once every conflict is decided, the merged lines go to the
// launch's output file or to one the user picks, in the form chosen.
import type { Ref, ShallowRef } from 'vue'
import { probeText, saveDialog, saveMerged } from '../api/commands'
import type { MergeResult } from '../api/types'
import { t } from '../i18n'
import { assembleThreeWay, saveFormFields, undecidedCount, type MergeDecisions, type SaveForm } from '../logic/merge/threeWay'
import { reportError, showToast } from '../stores/toast'

export interface MergeSaveSources {
  result: ShallowRef<MergeResult | null>
  decisions: ShallowRef<MergeDecisions>
  saveForm: Ref<SaveForm>
  // The left revision: the default target and the form "left" copies.
  left: () => string
  // A waiting launch's output file: saved into without asking.
  output: () => string | undefined
  // Typed text still in an edit box becomes a decision first.
  settleEdit(): void
  // The decisions now on disk.
  markSaved(decisions: MergeDecisions): void
  // Saved into the waiting launch's output.
  launchSaved(): void
}

export function useMergeSave(s: MergeSaveSources) {
  return async function save() {
    const res = s.result.value
    if (!res) return
    s.settleEdit()
    const missing = undecidedCount(res.regions, res.conflict_count, s.decisions.value)
    if (missing > 0) {
      showToast(t('unresolvedConflicts', { n: missing }))
      return
    }
    try {
      const output = s.output()
      const target =
        output ||
        (await saveDialog({ title: t('saveTo'), defaultPath: s.left(), filters: [{ name: t('mergedFilterName'), extensions: ['*'] }] }))
      if (!target) return
      const leftForm = s.saveForm.value === 'left' ? await probeText(s.left()) : undefined
      const saving = s.decisions.value
      await saveMerged({ path: target, lines: assembleThreeWay(res.regions, saving), ...saveFormFields(s.saveForm.value, leftForm) })
      s.markSaved(saving)
      showToast(t('saved'))
      if (output) s.launchSaved()
    } catch (e) {
      reportError(e)
    }
  }
}
