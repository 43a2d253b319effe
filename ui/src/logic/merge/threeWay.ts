// The rules of the three-way merge view: what each region contributes to the
// merged file under the user's decisions, how many conflicts are decided, the
// texts the cards show, and how a merge is recorded in the history.
import type { MergeRegion, MergeThreeArgs, TextForm } from '../../api/types'
import type { Recording } from '../record'
import { appendLines, saveEol } from '../text/merge'

// A conflict is decided for one version, for both revisions one after the
// other (left then right), or by a hand edit whose lines are the output.
export type Choice = 'left' | 'right' | 'base' | 'both'
export type ConflictDecision = Choice | { readonly edited: readonly string[] }
export type MergeDecisions = Readonly<Record<number, ConflictDecision>>

type Region = Pick<MergeRegion, 'kind' | 'base_lines' | 'left_lines' | 'right_lines'>

export function isEdited(decision: ConflictDecision | undefined): decision is { readonly edited: readonly string[] } {
  return typeof decision === 'object'
}

// The lines a region contributes. Regions merged automatically ignore any
// decision; an undecided conflict keeps the base.
export function regionOutput(region: Region, decision?: ConflictDecision): readonly string[] {
  switch (region.kind) {
    case 'auto_right':
      return region.right_lines
    case 'conflict':
      if (isEdited(decision)) return decision.edited
      if (decision === 'left') return region.left_lines
      if (decision === 'right') return region.right_lines
      if (decision === 'both') return [...region.left_lines, ...region.right_lines]
      return region.base_lines
    default:
      // "same", "auto_left" and "auto_both"
      return region.left_lines
  }
}

// The merged file: every region's output, in order. Regions may hold
// millions of lines, so they are appended without spreading.
export function assembleThreeWay(regions: readonly Region[], decisions: MergeDecisions): string[] {
  const out: string[] = []
  regions.forEach((region, i) => {
    const lines = regionOutput(region, decisions[i])
    appendLines(out, lines, 0, lines.length)
  })
  return out
}

// Conflicts with a decision of any kind.
export function decidedCount(regions: readonly Pick<MergeRegion, 'kind'>[], decisions: MergeDecisions): number {
  let n = 0
  for (const key of Object.keys(decisions)) if (regions[Number(key)]?.kind === 'conflict') n++
  return n
}

// How many conflicts still stand in the way of saving.
export function undecidedCount(
  regions: readonly Pick<MergeRegion, 'kind'>[],
  conflictCount: number,
  decisions: MergeDecisions,
): number {
  return Math.max(0, conflictCount - decidedCount(regions, decisions))
}

// "base 5-7" for base lines 5 to 7 (1-based); a one-line or empty region
// names only its first line.
export function baseRangeText(region: Pick<MergeRegion, 'base_start' | 'base_count'>): string {
  const first = region.base_start + 1
  return region.base_count > 1 ? `base ${first}-${region.base_start + region.base_count}` : `base ${first}`
}

// The regions that get a card (every kind but "same", or every region once
// the unchanged ones are opened), and how many "same" regions there are.
export function cardRegions(
  regions: readonly Pick<MergeRegion, 'kind'>[],
  showSame = false,
): { cards: number[]; sameCount: number } {
  const cards: number[] = []
  let sameCount = 0
  regions.forEach((r, i) => {
    if (r.kind === 'same') sameCount++
    if (showSame || r.kind !== 'same') cards.push(i)
  })
  return { cards, sameCount }
}

// ---- context ----

// Unchanged lines shown above and below a conflict, so that it can be read
// where it stands.
export const CONTEXT_LINES = 3

export interface ContextLine {
  // 1-based, in the base file
  readonly number: number
  readonly text: string
}

// The last lines of the unchanged region just before a region and the first
// lines of the one just after it; a neighbour that is not "same" has its own
// card and gives no context.
export function regionContext(
  regions: readonly Pick<MergeRegion, 'kind' | 'base_start' | 'left_lines'>[],
  index: number,
  size = CONTEXT_LINES,
): { before: ContextLine[]; after: ContextLine[] } {
  const numbered = (region: (typeof regions)[number], from: number, to: number): ContextLine[] =>
    region.left_lines.slice(from, to).map((text, k) => ({ number: region.base_start + from + k + 1, text }))
  const prev = regions[index - 1]
  const next = regions[index + 1]
  const before =
    prev?.kind === 'same' ? numbered(prev, Math.max(0, prev.left_lines.length - size), prev.left_lines.length) : []
  const after = next?.kind === 'same' ? numbered(next, 0, size) : []
  return { before, after }
}

// ---- hand edits ----

// An open edit box: the conflict it edits, the text as typed and the text it
// started from.
export interface EditDraft {
  readonly index: number
  readonly text: string
  readonly start: string
}

// A box whose text was changed holds typing that closing it would lose.
export function draftChanged(draft: EditDraft | null): boolean {
  return !!draft && draft.text !== draft.start
}

// The text area shows the lines one per line.
export function editText(lines: readonly string[]): string {
  return lines.join('\n')
}

// The edited text back as lines: split at CR, LF and CRLF; an empty text is
// no lines. Text left as it was keeps the original lines (so a single empty
// line does not turn into none).
export function linesFromEdit(text: string, original: readonly string[]): readonly string[] {
  if (text === editText(original)) return original
  return text === '' ? [] : text.split(/\r\n|\r|\n/)
}

// ---- saving ----

export type SaveForm = 'utf8' | 'left'

// UTF-8 without mark with LF, or the left revision's encoding, mark and
// line-ending style (CRLF stays CRLF, anything else is written with LF).
export function saveFormFields(form: SaveForm, leftForm?: TextForm): TextForm {
  if (form === 'left' && leftForm)
    return { encoding: leftForm.encoding, had_bom: leftForm.had_bom, eol: saveEol(leftForm.eol) }
  return { encoding: 'UTF-8', had_bom: false, eol: 'LF' }
}

// ---- history ----

export const MERGE_HISTORY_KIND = 'merge'
const PATH_JOIN = ' + '

// The history entry's result: stored data in one fixed wording whatever the
// language, not a text of the interface.
export function mergeHistoryResult(conflictCount: number): string {
  return `${conflictCount} 冲突`
}

// A merge is recorded with the base as left path and "left + right" as right path.
export function mergeHistoryRight(left: string, right: string): string {
  return `${left}${PATH_JOIN}${right}`
}

// A merge's history entry, and its two revisions as the recent pair.
export function mergeRecording(args: MergeThreeArgs, conflictCount: number): Recording {
  const { base_path: base, left_path: left, right_path: right } = args
  return {
    kind: MERGE_HISTORY_KIND,
    left: base,
    right: mergeHistoryRight(left, right),
    result: mergeHistoryResult(conflictCount),
    recent: { left, right },
  }
}

// The two revisions of a merge entry; null when " + " does not occur exactly
// once (a path that holds it could be split in more than one way).
export function splitMergeHistory(rightPath: string): [string, string] | null {
  const at = rightPath.indexOf(PATH_JOIN)
  if (at <= 0 || rightPath.indexOf(PATH_JOIN, at + 1) !== -1) return null
  const right = rightPath.slice(at + PATH_JOIN.length)
  return right ? [rightPath.slice(0, at), right] : null
}

// ---- display ----

// A panel shows at most this many lines of a region; a region of a
// rewritten file can hold all of it, and the preview shows everything.
export const PANEL_LINE_LIMIT = 200
// Cards are built this many at a time: a merge can have thousands.
export const CARD_PAGE = 200

export function panelLines(lines: readonly string[]): { shown: readonly string[]; hidden: number } {
  if (lines.length <= PANEL_LINE_LIMIT) return { shown: lines, hidden: 0 }
  return { shown: lines.slice(0, PANEL_LINE_LIMIT), hidden: lines.length - PANEL_LINE_LIMIT }
}

// ---- stepping through conflicts ----

// The region index of the next (step 1) or previous (step -1) conflict from
// the current region, wrapping around; the first or last conflict when
// there is no current one; -1 when there are no conflicts.
export function stepConflict(regions: readonly Pick<MergeRegion, 'kind'>[], current: number, step: 1 | -1): number {
  const conflicts: number[] = []
  regions.forEach((r, i) => {
    if (r.kind === 'conflict') conflicts.push(i)
  })
  if (conflicts.length === 0) return -1
  if (current < 0) return step === 1 ? conflicts[0] : conflicts[conflicts.length - 1]
  if (step === 1) return conflicts.find((i) => i > current) ?? conflicts[0]
  for (let k = conflicts.length - 1; k >= 0; k--) if (conflicts[k] < current) return conflicts[k]
  return conflicts[conflicts.length - 1]
}
