// Rules of the large-file view: which comparison a pair gets, and the texts
// of its summary, hunk cards and byte-region cards.
import type { BigDiffResult, BigHunk, BinaryDiffResult, ByteRegion } from '../../api/types'
import { t } from '../../i18n'
import { fileSize } from '../format'

export type BigMode = 'binary' | 'text'

// Names that mark a file as binary whatever its content, compared at the end
// of the lower-cased path.
export const BINARY_EXTENSIONS: readonly string[] = [
  '.exe', '.dll', '.so', '.dylib',
  '.png', '.jpg', '.jpeg', '.gif', '.bmp',
  '.zip', '.gz', '.tar', '.rar', '.7z',
  '.pdf', '.doc', '.docx', '.xls', '.xlsx', '.ppt', '.pptx',
  '.mp3', '.mp4', '.avi', '.mov',
  '.woff', '.woff2', '.ttf', '.otf',
  '.pyc', '.class', '.jar', '.war',
]

function hasBinaryName(path: string): boolean {
  const lower = path.toLowerCase()
  return BINARY_EXTENSIONS.some((ext) => lower.endsWith(ext))
}

// Binary when either path has a binary name, or when the caller already
// knows the content is binary (the text view refused it).
export function comparisonMode(left: string, right: string, forceBinary = false): BigMode {
  return forceBinary || hasBinaryName(left) || hasBinaryName(right) ? 'binary' : 'text'
}

// The mode chip reads the same in both languages.
export const MODE_CHIP: Record<BigMode, string> = { binary: 'Binary', text: 'Big File' }

export function hunkChip(kind: string): string {
  if (kind === 'replace') return '~'
  if (kind === 'delete') return '-'
  return '+'
}

type Range = Pick<BigHunk, 'a_start' | 'a_count' | 'b_start' | 'b_count'>

// 1-based first and last line of each side: "L5-4" for no lines at left line 5.
export function hunkRangeText(h: Range): string {
  return `L${h.a_start + 1}-${h.a_start + h.a_count} → L${h.b_start + 1}-${h.b_start + h.b_count}`
}

export function regionText(r: ByteRegion): string {
  return t('regionSpan', {
    aStart: r.a_start,
    aEnd: r.a_end,
    aBytes: r.a_end - r.a_start,
    bStart: r.b_start,
    bEnd: r.b_end,
    bBytes: r.b_end - r.b_start,
  })
}

// The summary of the top bar, sizes in the folder view's units;
// `linesWord` is the current language's word.
export function bigSummaryText(r: BigDiffResult, linesWord: string): string {
  return `${fileSize(r.left_size)} → ${fileSize(r.right_size)} · ${r.left_lines} → ${r.right_lines} ${linesWord}`
}

export function binarySummaryText(r: BinaryDiffResult): string {
  return `${fileSize(r.left_size)} → ${fileSize(r.right_size)} `
}

// A block the large-file comparison left without its lines (too large for
// line detail): the view pages through it instead.
export function isCoarse(h: Pick<BigHunk, 'a_count' | 'b_count' | 'a_lines' | 'b_lines'>): boolean {
  return (h.a_count > 0 && h.a_lines.length === 0) || (h.b_count > 0 && h.b_lines.length === 0)
}

// Previous/next without wrapping: -1 (no hunk) stays put.
export function stepHunk(current: number, count: number, delta: 1 | -1): number {
  const next = current + delta
  return current < 0 || next < 0 || next >= count ? current : next
}

export function canStep(current: number, count: number, delta: 1 | -1): boolean {
  return stepHunk(current, count, delta) !== current
}

