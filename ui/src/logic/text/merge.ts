// Assembling the text to save from the hunk decisions: an undecided hunk keeps
// the left text.
import type { Hunk } from '../../api/types'

export type Side = 'left' | 'right'
export type Decisions = Readonly<Record<number, Side>>

export function assembleMerged(
  leftLines: readonly string[],
  rightLines: readonly string[],
  hunks: readonly Pick<Hunk, 'a_start' | 'a_count' | 'b_start' | 'b_count'>[],
  decisions: Decisions,
): string[] {
  const out: string[] = []
  let a = 0
  hunks.forEach((h, j) => {
    appendLines(out, leftLines, a, h.a_start)
    if (decisions[j] === 'right') appendLines(out, rightLines, h.b_start, h.b_start + h.b_count)
    else appendLines(out, leftLines, h.a_start, h.a_start + h.a_count)
    a = h.a_start + h.a_count
  })
  appendLines(out, leftLines, a, leftLines.length)
  return out
}

// Appends lines[from, to) that exist. A loop rather than push(...slice):
// spreading a hunk of a few hundred thousand lines into one call overflows
// the stack.
export function appendLines(out: string[], lines: readonly string[], from: number, to: number): void {
  for (let i = from; i < Math.min(to, lines.length); i++) out.push(lines[i])
}

// The saved line ending: CRLF only when the right file had CRLF.
export function saveEol(rightEol: string): 'CRLF' | 'LF' {
  return rightEol === 'CRLF' ? 'CRLF' : 'LF'
}

// Pressing a hunk's adopt button: the same side again undecides it.
export function toggleDecision(decisions: Decisions, hunk: number, side: Side): Record<number, Side> {
  const next: Record<number, Side> = { ...decisions }
  if (next[hunk] === side) delete next[hunk]
  else next[hunk] = side
  return next
}

// Where each stretch of the assembled text comes from: equal text (taken
// from the left), or a hunk with the side it was taken from and whether that
// was decided. Lines of the assembled list are numbered in order.
export interface MergedStretch {
  first: number
  count: number
  hunk: number
  side: Side
  decided: boolean
}

export function mergedStretches(
  leftLineCount: number,
  hunks: readonly Pick<Hunk, 'a_start' | 'a_count' | 'b_start' | 'b_count'>[],
  decisions: Decisions,
): MergedStretch[] {
  const out: MergedStretch[] = []
  let first = 0
  let a = 0
  const push = (count: number, hunk: number, side: Side, decided: boolean) => {
    if (count > 0) out.push({ first, count, hunk, side, decided })
    first += count
  }
  hunks.forEach((h, j) => {
    push(Math.max(0, Math.min(h.a_start, leftLineCount) - a), -1, 'left', false)
    const side = decisions[j] ?? 'left'
    push(side === 'right' ? h.b_count : Math.max(0, Math.min(h.a_start + h.a_count, leftLineCount) - h.a_start), j, side, j in decisions)
    a = h.a_start + h.a_count
  })
  push(Math.max(0, leftLineCount - a), -1, 'left', false)
  return out
}

// The stretch holding assembled line `line` (binary search).
export function stretchOf(stretches: readonly MergedStretch[], line: number): MergedStretch | null {
  let lo = 0
  let hi = stretches.length - 1
  while (lo <= hi) {
    const mid = (lo + hi) >> 1
    const s = stretches[mid]
    if (line < s.first) hi = mid - 1
    else if (line >= s.first + s.count) lo = mid + 1
    else return s
  }
  return null
}
