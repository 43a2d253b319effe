import { describe, expect, it } from 'vitest'
import { countsOf, folderArgs, historyResult, splitIgnorePatterns } from './dirRun'

const counts = { same: 4, changed: 3, added: 2, removed: 1, total_compared: 7 }

describe('folderArgs', () => {
  it('sends the roots and patterns', () => {
    expect(folderArgs('/l', '/r', ['*.o', 'node_modules'])).toEqual({
      left_path: '/l',
      right_path: '/r',
      options: { size_tolerance: 0, ignore_patterns: ['*.o', 'node_modules'] },
    })
  })

  it.each([
    ['/l', ''],
    ['', '/r'],
  ])('sends nothing while a root is empty (%j, %j)', (left, right) => {
    expect(folderArgs(left, right, [])).toBeNull()
  })
})

describe('folder history text', () => {
  it('counts changed, added and removed entries', () => expect(historyResult(counts)).toBe('3 改 / 2 增 / 1 删'))
  it('reads a result without counts as all zero', () => expect(historyResult(countsOf(null))).toBe('0 改 / 0 增 / 0 删'))
})

describe('splitIgnorePatterns', () => {
  it.each([
    ['', []],
    ['node_modules;*.o;.git', ['node_modules', '*.o', '.git']],
    [' build/** ; ; *.tmp ;', ['build/**', '*.tmp']],
    ['a b.txt', ['a b.txt']],
  ])('%j', (text, want) => expect(splitIgnorePatterns(text)).toEqual(want))
})
