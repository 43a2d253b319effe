import { describe, expect, it } from 'vitest'
import type { ByteRegion } from '../../api/types'
import { HEX_PAGE_BYTES, bytesOfHex, hexPageCount, hexPageRequest, hexRows } from './hexView'

const region = (a_start: number, a_end: number, b_start: number, b_end: number): ByteRegion => ({
  a_start,
  a_end,
  b_start,
  b_end,
  a_preview: '',
  b_preview: '',
})

describe('hex pages', () => {
  it.each([
    ['empty on both sides', region(10, 10, 10, 10), 1],
    ['one byte', region(0, 1, 0, 0), 1],
    ['exactly one page', region(0, HEX_PAGE_BYTES, 5, 5 + HEX_PAGE_BYTES), 1],
    ['the longer side decides', region(0, 10, 0, HEX_PAGE_BYTES + 1), 2],
  ])('%s: %i pages', (_name, r, pages) => expect(hexPageCount(r)).toBe(pages))

  it.each([
    ['the first page', 100, 100 + 2 * HEX_PAGE_BYTES, 0, { offset: 100, length: HEX_PAGE_BYTES }],
    ['the last page stops at the region end', 100, 100 + HEX_PAGE_BYTES + 7, 1, { offset: 100 + HEX_PAGE_BYTES, length: 7 }],
    ['a side shorter than the page asked for', 0, 10, 3, { offset: 3 * HEX_PAGE_BYTES, length: 0 }],
  ])('request: %s', (_name, start, end, page, want) => expect(hexPageRequest(start, end, page)).toEqual(want))
})

describe('hexRows', () => {
  it('aligns both sides by their distance from the region start and marks what differs', () => {
    // 18 bytes on the left, 17 on the right: the right lacks the last one
    // and differs at byte 1
    const left = bytesOfHex('00' + '41'.repeat(16) + 'ff')
    const right = bytesOfHex('00' + '42' + '41'.repeat(15))
    const rows = hexRows(0x10, left, 0x2000, right)
    expect(rows).toHaveLength(2)
    expect(rows[0].left.offset).toBe('00000010')
    expect(rows[0].right.offset).toBe('00002000')
    expect(rows[1].left.offset).toBe('00000020')
    expect(rows[0].left.cells.slice(0, 3)).toEqual([
      { hex: '00', char: '.', differs: false },
      { hex: '41', char: 'A', differs: true },
      { hex: '41', char: 'A', differs: false },
    ])
    expect(rows[0].right.cells[1]).toEqual({ hex: '42', char: 'B', differs: true })
    // the left's last two bytes have nothing across from the first of them
    expect(rows[1].left.cells.slice(0, 2)).toEqual([
      { hex: '41', char: 'A', differs: false },
      { hex: 'ff', char: '.', differs: true },
    ])
    expect(rows[1].right.cells[1]).toEqual({ hex: '', char: '', differs: false })
    expect(rows[1].left.cells).toHaveLength(16)
  })

  it('an empty side gives blank cells, every byte of the other marked', () => {
    const rows = hexRows(0, new Uint8Array(0), 0, bytesOfHex('7e20'))
    expect(rows).toHaveLength(1)
    expect(rows[0].right.cells.slice(0, 2)).toEqual([
      { hex: '7e', char: '~', differs: true },
      { hex: '20', char: ' ', differs: true },
    ])
    expect(rows[0].left.cells.every((c) => c.hex === '')).toBe(true)
  })
})
