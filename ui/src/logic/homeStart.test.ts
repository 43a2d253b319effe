import { describe, expect, it } from 'vitest'
import { missingMergePaths, recentTarget, type HomePaths, type RecentTarget } from './homeStart'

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
