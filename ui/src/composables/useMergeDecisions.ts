// A merge's decisions: one per conflict (a side, both, or edited lines), the
// edit box open on at most one conflict, and what was last saved. Decisions
// and typed text not yet saved are held against leaving and closing.
import { nextTick, onBeforeUnmount, ref, shallowRef } from 'vue'
import type { MergeRegion } from '../api/types'
import { t } from '../i18n'
import { NO_DECISIONS, unsavedCount } from '../logic/decisionHistory'
import {
  draftChanged,
  editText,
  linesFromEdit,
  regionOutput,
  type Choice,
  type ConflictDecision,
  type EditDraft,
  type MergeDecisions,
} from '../logic/merge/threeWay'
import { ask, holdWork } from '../stores/workGuard'

// regions: the regions of the result shown, if any.
export function useMergeDecisions(regions: () => readonly MergeRegion[] | undefined) {
  const decisions = shallowRef<MergeDecisions>(NO_DECISIONS)
  // The decisions as last saved: nothing is lost while they are still current.
  const savedDecisions = shallowRef<MergeDecisions>(NO_DECISIONS)
  const editing = ref<EditDraft | null>(null)

  // Unsaved decisions, and a typed edit not yet applied.
  const unsaved = () => unsavedCount(decisions.value, savedDecisions.value) + (draftChanged(editing.value) ? 1 : 0)
  onBeforeUnmount(holdWork(unsaved))

  // Decisions belong to one result: a new one starts without any.
  function reset() {
    decisions.value = NO_DECISIONS
    savedDecisions.value = NO_DECISIONS
    editing.value = null
  }

  function markSaved(saved: MergeDecisions) {
    savedDecisions.value = saved
  }

  function decide(index: number, decision: ConflictDecision) {
    decisions.value = { ...decisions.value, [index]: decision }
  }

  // The lines an edit box's text stands for.
  function editedLines(edit: EditDraft): ConflictDecision | null {
    const region = regions()?.[edit.index]
    if (!region) return null
    return { edited: linesFromEdit(edit.text, regionOutput(region, decisions.value[edit.index])) }
  }

  function applyEdit() {
    const edit = editing.value
    if (!edit) return
    const decision = editedLines(edit)
    editing.value = null
    if (decision) decide(edit.index, decision)
  }

  // Text typed into an edit box is the user's: previewing, saving and opening
  // another box apply it rather than drop it; an untouched box just closes.
  function settleEdit() {
    if (draftChanged(editing.value)) applyEdit()
    else editing.value = null
  }

  // Closing the box for any other reason (Escape, a choice for its conflict)
  // drops typed text only when the user agrees.
  async function mayCloseEdit(): Promise<boolean> {
    if (draftChanged(editing.value) && !(await ask(t('discardEdit')))) return false
    editing.value = null
    return true
  }

  async function choose(index: number, choice: Choice) {
    if (editing.value?.index === index && !(await mayCloseEdit())) return
    decide(index, choice)
  }

  async function startEdit(index: number) {
    const region = regions()?.[index]
    if (!region) return
    settleEdit()
    const text = editText(regionOutput(region, decisions.value[index]))
    editing.value = { index, text, start: text }
    // The box and its buttons come into sight, ready to type into.
    await nextTick()
    const box = document.querySelector<HTMLElement>(`[data-region="${index}"] .three-edit`)
    box?.scrollIntoView({ block: 'nearest' })
    box?.querySelector('textarea')?.focus()
  }

  function typed(text: string) {
    if (editing.value) editing.value = { ...editing.value, text }
  }

  return { decisions, editing, reset, markSaved, applyEdit, settleEdit, mayCloseEdit, choose, startEdit, typed }
}
