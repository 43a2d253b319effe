// "More context" around a hunk card of the large-file view: unchanged lines
// above and below the hunk, fetched 20 at a time from the left file. Lines
// between two hunks are the same on both sides, so the left file serves
// both; the context of a card never reaches into a neighbouring hunk.
import type { BigHunk, FetchRangeArgs } from '../../api/types'

export const CONTEXT_STEP = 20

export interface HunkContext {
  above: readonly string[] // ends right before the hunk's first left line
  below: readonly string[] // starts right after its last left line
  // A window came back shorter than asked: the file ends (or changed) there.
  aboveDone: boolean
  belowDone: boolean
}

export const NO_CONTEXT: HunkContext = { above: [], below: [], aboveDone: false, belowDone: false }

type Placed = Pick<BigHunk, 'a_start' | 'a_count'>

// The next window above hunk k, or null when nothing is left before the
// previous hunk (or the start of the file).
export function moreAboveRequest(
  path: string,
  hunks: readonly Placed[],
  k: number,
  context: HunkContext,
): FetchRangeArgs | null {
  if (context.aboveDone) return null
  const floor = k > 0 ? hunks[k - 1].a_start + hunks[k - 1].a_count : 0
  const end = hunks[k].a_start - context.above.length
  const start = Math.max(floor, end - CONTEXT_STEP)
  return end > start ? { path, start_line: start, count: end - start } : null
}

// The next window below hunk k, or null when nothing is left before the
// next hunk (or the end of the file, `leftLines` lines long).
export function moreBelowRequest(
  path: string,
  hunks: readonly Placed[],
  k: number,
  context: HunkContext,
  leftLines: number,
): FetchRangeArgs | null {
  if (context.belowDone) return null
  const ceiling = k + 1 < hunks.length ? hunks[k + 1].a_start : leftLines
  const start = hunks[k].a_start + hunks[k].a_count + context.below.length
  const end = Math.min(ceiling, start + CONTEXT_STEP)
  return end > start ? { path, start_line: start, count: end - start } : null
}

export function withAbove(context: HunkContext, asked: number, lines: readonly string[]): HunkContext {
  const got = lines.slice(0, asked)
  return { ...context, above: [...got, ...context.above], aboveDone: got.length < asked }
}

export function withBelow(context: HunkContext, asked: number, lines: readonly string[]): HunkContext {
  const got = lines.slice(0, asked)
  return { ...context, below: [...context.below, ...got], belowDone: got.length < asked }
}

// A card's rows: context above, the left lines, the right lines, context below.
export type CardRowKind = 'context' | 'del' | 'ins'

export interface CardRow {
  kind: CardRowKind
  text: string
}

type Lines = Pick<BigHunk, 'a_lines' | 'b_lines'>

export function cardRowCount(hunk: Lines, context: HunkContext): number {
  return context.above.length + hunk.a_lines.length + hunk.b_lines.length + context.below.length
}

export function cardRowAt(hunk: Lines, context: HunkContext, i: number): CardRow {
  let j = i
  if (j < context.above.length) return { kind: 'context', text: context.above[j] }
  j -= context.above.length
  if (j < hunk.a_lines.length) return { kind: 'del', text: hunk.a_lines[j] }
  j -= hunk.a_lines.length
  if (j < hunk.b_lines.length) return { kind: 'ins', text: hunk.b_lines[j] }
  j -= hunk.b_lines.length
  return { kind: 'context', text: context.below[j] ?? '' }
}
