import { describe, expect, it } from 'vitest'
import type { FetchRangeArgs } from '../../api/types'
import {
  COARSE_PAGE_LINES,
  COARSE_SEARCH_LINES,
  COARSE_CHUNK_LINES,
  blockWindow,
  chunkRequest,
  coarsePageCount,
  coarseRows,
  findFirstDifference,
  firstDifference,
  pageFromChunk,
} from './coarseBlock'

const block = (a_start: number, a_count: number, b_start: number, b_count: number) => ({ a_start, a_count, b_start, b_count })

describe('coarse block pages', () => {
  it.each([
    ['one line', block(0, 1, 0, 1), 1],
    ['the longer side decides', block(0, 10, 5, COARSE_PAGE_LINES + 1), 2],
    ['181,000 lines', block(7, 181_000, 7, 181_000), Math.ceil(181_000 / COARSE_PAGE_LINES)],
  ])('%s', (_name, b, pages) => expect(coarsePageCount(b)).toBe(pages))

  it('reads both sides at the same distance from their starts, never past the block', () => {
    expect(blockWindow('L', 'R', block(100, 50, 200, 35), 30, 30)).toEqual({
      left: { path: 'L', start_line: 130, count: 20 },
      right: { path: 'R', start_line: 230, count: 5 },
    })
    expect(blockWindow('L', 'R', block(100, 50, 200, 10), 30, 30).right).toBeNull()
  })

  it('pages are read a hundred at a time and served from what was read', () => {
    const b = block(0, 2 * COARSE_CHUNK_LINES + 10, 0, 2 * COARSE_CHUNK_LINES + 10)
    expect(chunkRequest(b, 0)).toEqual({ from: 0, span: COARSE_CHUNK_LINES })
    expect(chunkRequest(b, 101)).toEqual({ from: COARSE_CHUNK_LINES, span: COARSE_CHUNK_LINES })
    expect(chunkRequest(b, 200)).toEqual({ from: 2 * COARSE_CHUNK_LINES, span: 10 })
    const lines = Array.from({ length: 10 }, (_, i) => `x${i}`)
    const last = { from: 2 * COARSE_CHUNK_LINES, span: 10, a: lines, b: lines }
    expect(pageFromChunk(b, last, 200)).toHaveLength(10)
    expect(pageFromChunk(b, last, 199)).toBeNull()
    expect(pageFromChunk(b, null, 0)).toBeNull()
  })

  it.each<[string, string[], string[], number]>([
    ['equal', ['a', 'b'], ['a', 'b'], -1],
    ['a changed line', ['a', 'b', 'c'], ['a', 'B', 'c'], 1],
    ['one side runs out', ['a'], ['a', 'b'], 1],
  ])('first difference: %s', (_name, a, b, want) => expect(firstDifference(a, b)).toBe(want))

  it('rows carry 1-based file line numbers and mark what differs', () => {
    expect(coarseRows(block(10, 3, 20, 2), 1, ['x', 'y'], ['x'])).toEqual([
      { aLine: 12, aText: 'x', bLine: 22, bText: 'x', differs: false },
      { aLine: 13, aText: 'y', bLine: null, bText: '', differs: true },
    ])
  })
})

describe('findFirstDifference', () => {
  // Two files of `n` equal lines except line `at` of the right one.
  function files(n: number, at: number) {
    const left = Array.from({ length: n }, (_, i) => `line ${i}`)
    const right = left.map((l, i) => (i === at ? 'changed' : l))
    const calls: FetchRangeArgs[] = []
    const fetch = async (args: FetchRangeArgs) => {
      calls.push(args)
      // a window at the end of a file brings one more (empty) line
      const lines = args.path === 'L' ? left : right
      return [...lines, ''].slice(args.start_line, args.start_line + args.count + 1)
    }
    return { fetch, calls }
  }

  it('walks the block in large steps until the windows differ', async () => {
    const at = COARSE_SEARCH_LINES + 123
    const { fetch, calls } = files(2 * COARSE_SEARCH_LINES + 5, at)
    const b = block(0, 2 * COARSE_SEARCH_LINES + 5, 0, 2 * COARSE_SEARCH_LINES + 5)
    const found = await findFirstDifference('L', 'R', b, { fetch, stale: () => false })
    expect(found.at).toBe(at)
    expect(calls.map((c) => c.start_line)).toEqual([0, 0, COARSE_SEARCH_LINES, COARSE_SEARCH_LINES])
    // the lines read last hold the page of the difference: no further read
    const page = Math.floor(at / COARSE_PAGE_LINES)
    const rows = pageFromChunk(b, found.chunk, page)!
    expect(rows[at - page * COARSE_PAGE_LINES]).toMatchObject({ aLine: at + 1, bText: 'changed', differs: true })
  })

  it('finds nothing in equal lines, even with an extra line read at the file end', async () => {
    const { fetch } = files(50, -1)
    expect((await findFirstDifference('L', 'R', block(10, 40, 10, 40), { fetch, stale: () => false })).at).toBe(-1)
  })

  it('stops when the answer is no longer wanted', async () => {
    const { fetch } = files(50, 40)
    expect((await findFirstDifference('L', 'R', block(0, 50, 0, 50), { fetch, stale: () => true })).at).toBe(-1)
  })
})
