// Assembling the text to save from the hunk decisions: an undecided hunk keeps
// the left text.
import type { Hunk } from '../api/types'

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
