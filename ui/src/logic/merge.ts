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
    while (a < h.a_start && a < leftLines.length) out.push(leftLines[a++])
    if (decisions[j] === 'right') out.push(...rightLines.slice(h.b_start, h.b_start + h.b_count))
    else out.push(...leftLines.slice(h.a_start, h.a_start + h.a_count))
    a = h.a_start + h.a_count
  })
  for (; a < leftLines.length; a++) out.push(leftLines[a])
  return out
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
