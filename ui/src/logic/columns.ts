// Horizontal extent of monospace text: how many columns a line takes on
// screen (tabs to the next stop of 4, East Asian wide characters two
// columns), and where the halves of the text grid scroll to show a column.

export const TAB_WIDTH = 4

// Code points drawn two columns wide: Hangul Jamo, CJK and its punctuation,
// Hangul syllables, compatibility ideographs, full-width forms, emoji and
// the supplementary ideograph planes.
const WIDE: readonly (readonly [number, number])[] = [
  [0x1100, 0x115f],
  [0x2e80, 0xa4cf],
  [0xac00, 0xd7a3],
  [0xf900, 0xfaff],
  [0xfe30, 0xfe4f],
  [0xff00, 0xff60],
  [0xffe0, 0xffe6],
  [0x1f300, 0x1f64f],
  [0x1f900, 0x1f9ff],
  [0x20000, 0x3fffd],
]

export function charColumns(codePoint: number): number {
  if (codePoint < 0x1100) return 1
  for (const [from, to] of WIDE) if (codePoint >= from && codePoint <= to) return 2
  return 1
}

// The columns `text` takes, starting at column `start`.
export function displayColumns(text: string, start = 0): number {
  let col = start
  for (const ch of text) {
    const cp = ch.codePointAt(0)!
    if (cp === 0x09) col += TAB_WIDTH - (col % TAB_WIDTH)
    else col += charColumns(cp)
  }
  return col - start
}

// The widest line of a list, in columns. A line never takes more than
// TAB_WIDTH columns per UTF-16 unit, so only lines at least a quarter as long
// as the longest need their columns counted: the list may hold millions.
export function maxColumns(lines: readonly string[]): number {
  let longest = 0
  for (const line of lines) if (line.length > longest) longest = line.length
  let widest = 0
  const worthCounting = Math.ceil(longest / TAB_WIDTH)
  for (const line of lines) {
    if (line.length < worthCounting || line.length * TAB_WIDTH <= widest) continue
    widest = Math.max(widest, displayColumns(line))
  }
  return widest
}

// The horizontal offset (px) that shows column `col` in a text cell
// `cellWidth` px wide, moving as little as possible from `offset`; a column
// off screen is placed a third of the way in, so its context shows too.
export function revealColumn(offset: number, col: number, charWidth: number, cellWidth: number): number {
  const x = col * charWidth
  if (x >= offset && x + charWidth * 2 <= offset + cellWidth) return offset
  return Math.max(0, Math.round(x - cellWidth / 3))
}

// Keeps a horizontal offset inside the scroll range.
export function clampOffset(offset: number, contentWidth: number, cellWidth: number): number {
  return Math.max(0, Math.min(offset, Math.max(0, contentWidth - cellWidth)))
}

// Columns before the first changed piece of a line's inline segments; null
// when nothing in it is marked changed.
export function firstChangedColumn(segs: readonly { text: string; changed: boolean }[]): number | null {
  let col = 0
  for (const seg of segs) {
    if (seg.changed) return col
    col += displayColumns(seg.text, col)
  }
  return null
}
