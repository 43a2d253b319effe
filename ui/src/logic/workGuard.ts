// Work that leaving a view or comparing again would lose: the text view's
// decisions not yet saved. The view says how much it holds; the shell and the
// view itself ask the user before a move would drop it.
import { shallowRef } from 'vue'
import { t } from '../i18n'

let pending: () => number = () => 0

// Registers how much unsaved work the current view holds; returns the undo.
export function holdWork(count: () => number): () => void {
  pending = count
  return () => {
    if (pending === count) pending = () => 0
  }
}

export function pendingWork(): number {
  return pending()
}

// The open question, shown by ConfirmDialog.
export interface Question {
  message: string
  answer: (go: boolean) => void
}
export const openQuestion = shallowRef<Question | null>(null)

export function ask(message: string): Promise<boolean> {
  openQuestion.value?.answer(false)
  return new Promise((resolve) => {
    const question: Question = {
      message,
      answer: (go) => {
        if (openQuestion.value === question) openQuestion.value = null
        resolve(go)
      },
    }
    openQuestion.value = question
  })
}

// True when nothing would be lost or the user agrees to lose it.
export async function mayDiscard(kind: 'rerun' | 'leave', count = pendingWork()): Promise<boolean> {
  if (count === 0) return true
  return ask(t(kind === 'rerun' ? 'discardOnRerun' : 'discardOnLeave', { n: count }))
}
