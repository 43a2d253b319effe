// Work that leaving a view, comparing again or closing the window would
// lose: a view's decisions and edits not yet saved. The view says how much it
// holds; the shell and the view itself ask the user before a move drops it.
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

// Closing the window (the desktop host asks the page first): false when
// nothing would be lost, so the host closes at once; otherwise the page asks
// the user and, on yes, has the host close through `close`. Once agreed the
// work is let go, so no unload question on the way out asks again; it is held
// again when the close fails.
export function requestClose(close: () => Promise<unknown>, onFailure: (failure: unknown) => void): boolean {
  if (pendingWork() === 0) return false
  void mayDiscard('leave').then((go) => {
    if (!go) return
    const held = pending
    const letGo = () => 0
    pending = letGo
    close().catch((failure) => {
      if (pending === letGo) pending = held
      onFailure(failure)
    })
  })
  return true
}
