// Undo and redo of the text view's hunk decisions: every change of the
// decision map is a step; a new change after undoing drops the steps ahead.
import type { Decisions } from './text/merge'

export interface DecisionHistory {
  readonly past: readonly Decisions[]
  readonly present: Decisions
  readonly future: readonly Decisions[]
}

export const NO_DECISIONS: Decisions = Object.freeze({})

export const freshHistory = (): DecisionHistory => ({ past: [], present: NO_DECISIONS, future: [] })

export function decide(history: DecisionHistory, next: Decisions): DecisionHistory {
  return { past: [...history.past, history.present], present: next, future: [] }
}

export function undo(history: DecisionHistory): DecisionHistory {
  if (history.past.length === 0) return history
  return {
    past: history.past.slice(0, -1),
    present: history.past[history.past.length - 1],
    future: [history.present, ...history.future],
  }
}

export function redo(history: DecisionHistory): DecisionHistory {
  if (history.future.length === 0) return history
  return { past: [...history.past, history.present], present: history.future[0], future: history.future.slice(1) }
}

// Decisions that leaving or comparing again would lose: none when the map is
// the one last saved (or the empty one). Serves the merge view's map too.
export function unsavedCount<T extends object>(present: T, saved: T): number {
  return present === saved ? 0 : Object.keys(present).length
}
