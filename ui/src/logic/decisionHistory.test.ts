import { describe, expect, it } from 'vitest'
import { decide, freshHistory, NO_DECISIONS, redo, undo, unsavedCount } from './decisionHistory'
import { toggleDecision } from './text/merge'

// Applies steps: "L2"/"R2" press an adopt button of hunk 2, "u" undoes, "r" redoes.
function play(steps: string[]) {
  let h = freshHistory()
  for (const step of steps) {
    if (step === 'u') h = undo(h)
    else if (step === 'r') h = redo(h)
    else h = decide(h, toggleDecision(h.present, Number(step.slice(1)), step[0] === 'L' ? 'left' : 'right'))
  }
  return h
}

describe('undo and redo of decisions', () => {
  it.each<[string, string[], Record<number, string>, number, number]>([
    ['two decisions', ['R0', 'L1'], { 0: 'right', 1: 'left' }, 2, 0],
    ['undo takes the last back', ['R0', 'L1', 'u'], { 0: 'right' }, 1, 1],
    ['undo past the start stays empty', ['R0', 'u', 'u'], {}, 0, 1],
    ['redo brings it again', ['R0', 'L1', 'u', 'r'], { 0: 'right', 1: 'left' }, 2, 0],
    ['redo with nothing ahead does nothing', ['R0', 'r'], { 0: 'right' }, 1, 0],
    ['a new decision after undo drops what was ahead', ['R0', 'L1', 'u', 'R2', 'r'], { 0: 'right', 2: 'right' }, 2, 0],
    ['undoing a switch brings the earlier side back', ['R0', 'L0', 'u'], { 0: 'right' }, 1, 1],
    ['undoing an undecide brings the decision back', ['R0', 'R0', 'u'], { 0: 'right' }, 1, 1],
  ])('%s', (_name, steps, decisions, past, future) => {
    const h = play(steps)
    expect(h.present).toEqual(decisions)
    expect(h.past.length).toBe(past)
    expect(h.future.length).toBe(future)
  })

  it('counts decisions not yet saved', () => {
    const h = play(['R0', 'L1'])
    expect(unsavedCount(h.present, NO_DECISIONS)).toBe(2)
    expect(unsavedCount(h.present, h.present)).toBe(0) // just saved
    expect(unsavedCount(undo(undo(h)).present, NO_DECISIONS)).toBe(0) // all undone
    expect(unsavedCount(undo(h).present, h.present)).toBe(1) // changed since the save
  })
})
