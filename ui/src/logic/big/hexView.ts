// The hex view of a differing byte region: pages of 16-byte rows, both sides
// side by side at the same distance from their region's start, each byte
// marked when the other side has another byte (or none) at that place.
import type { ByteRegion } from '../../api/types'

export const HEX_ROW_BYTES = 16
export const HEX_PAGE_ROWS = 32
export const HEX_PAGE_BYTES = HEX_ROW_BYTES * HEX_PAGE_ROWS

// A fetch_bytes reply's digits as bytes.
export function bytesOfHex(hex: string): Uint8Array {
  const out = new Uint8Array(hex.length >> 1)
  for (let i = 0; i < out.length; i++) out[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16)
  return out
}

// Pages of a region: the longer side decides; an empty region has one.
export function hexPageCount(region: ByteRegion): number {
  const longest = Math.max(region.a_end - region.a_start, region.b_end - region.b_start)
  return Math.max(1, Math.ceil(longest / HEX_PAGE_BYTES))
}

// What page p asks of one side: from start + p pages, not past the end.
export function hexPageRequest(start: number, end: number, page: number): { offset: number; length: number } {
  const offset = start + page * HEX_PAGE_BYTES
  return { offset, length: Math.max(0, Math.min(HEX_PAGE_BYTES, end - offset)) }
}

export interface HexCell {
  hex: string // two digits, or empty past the side's end
  char: string // the byte as a printable ASCII character, else "."
  differs: boolean
}

export interface HexSideRow {
  offset: string // the row's file offset, 8 hex digits or more
  cells: HexCell[]
}

export interface HexRow {
  left: HexSideRow
  right: HexSideRow
}

const printable = (b: number) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : '.')

export function offsetText(offset: number): string {
  return offset.toString(16).padStart(8, '0')
}

function sideRow(offset: number, mine: Uint8Array, theirs: Uint8Array, from: number): HexSideRow {
  const cells: HexCell[] = []
  for (let i = from; i < from + HEX_ROW_BYTES; i++) {
    if (i >= mine.length) {
      cells.push({ hex: '', char: '', differs: false })
      continue
    }
    const b = mine[i]
    cells.push({ hex: b.toString(16).padStart(2, '0'), char: printable(b), differs: i >= theirs.length || theirs[i] !== b })
  }
  return { offset: offsetText(offset + from), cells }
}

// The rows of one page; leftOffset and rightOffset are where the two byte
// runs begin in their files.
export function hexRows(leftOffset: number, left: Uint8Array, rightOffset: number, right: Uint8Array): HexRow[] {
  const rows: HexRow[] = []
  const longest = Math.max(left.length, right.length)
  for (let from = 0; from < longest; from += HEX_ROW_BYTES) {
    rows.push({ left: sideRow(leftOffset, left, right, from), right: sideRow(rightOffset, right, left, from) })
  }
  return rows
}
