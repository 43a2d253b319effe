import { describe, expect, it } from 'vitest'
import { missingMergePaths, pickerStart, recentTarget, type HomePaths, type RecentTarget } from './homeStart'

describe('missingMergePaths', () => {
  it.each<[HomePaths, string[]]>([
    [{ base: '/b', left: '/l', right: '/r' }, []],
    [{ base: '', left: '/l', right: '/r' }, ['pathBase']],
    [{ base: '', left: '/l', right: '' }, ['pathBase', 'pathRight']],
    [{ base: '', left: '', right: '' }, ['pathBase', 'pathLeft', 'pathRight']],
  ])('%o misses %o', (paths, want) => {
    expect(missingMergePaths(paths)).toEqual(want)
  })
})

describe('recentTarget', () => {
  it.each<[string, string, string, RecentTarget | null]>([
    ['dir', '/a', '/b', { kind: 'dir', left: '/a', right: '/b' }],
    ['text', '/a', '/b', { kind: 'text', left: '/a', right: '/b' }],
    ['big', '/a', '/b', { kind: 'text', left: '/a', right: '/b' }],
    ['merge', '/base', '/l.txt + /r.txt', { kind: 'three', base: '/base', left: '/l.txt', right: '/r.txt' }],
    ['merge', '/base', '/l + x.txt + /r.txt', null],
  ])('a %s entry %s | %s', (kind, left, right, want) => {
    expect(recentTarget({ kind, left_path: left, right_path: right })).toEqual(want)
  })
})

describe('pickerStart', () => {
  it.each<[keyof HomePaths, HomePaths, string]>([
    ['right', { base: '', left: '/w/a/left.txt', right: '' }, '/w/a'],
    ['right', { base: '', left: '/w/a/left.txt', right: '/x/right.txt' }, '/w/a'],
    ['left', { base: '', left: '/w/old.txt', right: '/w/b/right.txt' }, '/w/b'],
    ['base', { base: '', left: '/w/a/left.txt', right: '/w/b/right.txt' }, '/w/a'],
    ['left', { base: '', left: '/w/a/left.txt', right: '' }, '/w/a'],
    // a folder on the other side: its parent, where its siblings are
    ['right', { base: '', left: '/w/proj-v1', right: '' }, '/w'],
    ['right', { base: '', left: 'typed.txt', right: '' }, ''],
    ['left', { base: '', left: '', right: '' }, ''],
  ])('%s of %o opens in %s', (row, paths, want) => {
    expect(pickerStart(row, paths)).toBe(want)
  })
})
