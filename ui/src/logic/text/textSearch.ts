// Search over every line of both sides (the row window builds only a few
// rows, so the page's own find cannot see the rest): matches in grid order,
// stepping with wrap-around, and the parts of a line to highlight.
import { rowOfLine, type Layout } from './layout'

export type SearchSide = 'left' | 'right'

export interface Match {
  side: SearchSide
  line: number
  from: number
  to: number
  row: number
}

// More matches than this are not kept (the count shows "+"): a one-letter
// query over millions of lines would otherwise fill memory.
export const MATCH_LIMIT = 100_000

export interface SearchResult {
  matches: Match[]
  capped: boolean
}

function sideMatches(lines: readonly string[], side: SearchSide, needle: string, layout: Layout, room: number): Match[] {
  const out: Match[] = []
  for (let line = 0; line < lines.length && out.length < room; line++) {
    const text = lines[line]
    if (text.length < needle.length) continue
    const hay = text.toLowerCase()
    let at = hay.indexOf(needle)
    if (at < 0) continue
    const row = rowOfLine(layout, side, line)
    while (at >= 0 && out.length < room) {
      out.push({ side, line, from: at, to: at + needle.length, row })
      at = hay.indexOf(needle, at + Math.max(1, needle.length))
    }
  }
  return out
}

const before = (a: Match, b: Match) =>
  a.row !== b.row ? a.row < b.row : a.side !== b.side ? a.side === 'left' : a.from < b.from

// Case-insensitive matches of `query` on both sides, ordered by grid row,
// the left side first within a row.
export function findMatches(
  left: readonly string[],
  right: readonly string[],
  query: string,
  layout: Layout,
  limit = MATCH_LIMIT,
): SearchResult {
  if (!query) return { matches: [], capped: false }
  const needle = query.toLowerCase()
  const a = sideMatches(left, 'left', needle, layout, limit + 1)
  const b = sideMatches(right, 'right', needle, layout, limit + 1)
  const matches: Match[] = []
  let i = 0
  let j = 0
  while ((i < a.length || j < b.length) && matches.length <= limit) {
    if (j >= b.length || (i < a.length && before(a[i], b[j]))) matches.push(a[i++])
    else matches.push(b[j++])
  }
  const capped = matches.length > limit
  if (capped) matches.length = limit
  return { matches, capped }
}

// The next (or previous) match from `current`, wrapping; -1 means none yet.
export function stepMatch(current: number, count: number, forward: boolean): number {
  if (count === 0) return -1
  if (current < 0) return forward ? 0 : count - 1
  return (current + (forward ? 1 : -1) + count) % count
}

// Where the matches of each line are, for drawing: "left:12" -> ranges.
export function matchIndex(matches: readonly Match[]): Map<string, { from: number; to: number; index: number }[]> {
  const map = new Map<string, { from: number; to: number; index: number }[]>()
  matches.forEach((m, index) => {
    const key = `${m.side}:${m.line}`
    const list = map.get(key)
    if (list) list.push({ from: m.from, to: m.to, index })
    else map.set(key, [{ from: m.from, to: m.to, index }])
  })
  return map
}

export interface MarkedPiece {
  text: string
  changed: boolean
  // 0 no match, 1 a match, 2 the current match.
  hit: 0 | 1 | 2
}

// Splits a cell's pieces where matches begin and end.
export function markHits(
  pieces: readonly { text: string; changed: boolean }[],
  hits: readonly { from: number; to: number; index: number }[] | undefined,
  currentIndex: number,
): MarkedPiece[] {
  if (!hits || hits.length === 0) return pieces.map((p) => ({ text: p.text, changed: p.changed, hit: 0 }))
  const out: MarkedPiece[] = []
  let pos = 0
  for (const piece of pieces) {
    const end = pos + piece.text.length
    let at = pos
    while (at < end) {
      const inside = hits.find((h) => h.from <= at && at < h.to)
      const nextEdge = hits.reduce((edge, h) => {
        if (h.from > at && h.from < edge) return h.from
        if (h.to > at && h.to < edge && h.from <= at) return h.to
        return edge
      }, end)
      const hit = inside ? (inside.index === currentIndex ? 2 : 1) : 0
      out.push({ text: piece.text.slice(at - pos, nextEdge - pos), changed: piece.changed, hit })
      at = nextEdge
    }
    pos = end
  }
  return out
}
