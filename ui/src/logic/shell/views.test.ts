import { describe, expect, it } from 'vitest'
import type { LaunchRequest } from '../../api/launch'
import { initialViewArgs, launchTarget, restoredViewArgs, withViewArgs, type ViewTarget } from './views'

describe('launchTarget', () => {
  it.each<[string, LaunchRequest, ViewTarget]>([
    ['one path goes to the home page', { kind: 'pick', paths: ['/a'] }, { view: 'home', args: { opened: { path: '/a' } } }],
    ['two files', { kind: 'text', paths: ['/a', '/b'] }, { view: 'text', args: { left: '/a', right: '/b' } }],
    ['two folders', { kind: 'dir', paths: ['/a', '/b'] }, { view: 'dir', args: { left: '/a', right: '/b' } }],
    [
      'a merge saving into its output',
      { kind: 'three', paths: ['/base', '/l', '/r'], output: '/m', launchId: 2 },
      { view: 'three', args: { base: '/base', left: '/l', right: '/r', output: '/m' } },
    ],
    [
      'a merge without output',
      { kind: 'three', paths: ['/base', '/l', '/r'] },
      { view: 'three', args: { base: '/base', left: '/l', right: '/r', output: '' } },
    ],
  ])('%s', (_name, request, want) => {
    expect(launchTarget(request)).toEqual(want)
  })
})

describe('view arguments', () => {
  it("replaces one view's arguments and keeps the others, without touching the record it started from", () => {
    const before = withViewArgs(initialViewArgs(), 'dir', { left: '/d1', right: '/d2' })
    const pair = { left: '/a', right: '/b' }
    const after = withViewArgs(before, 'text', pair)
    pair.left = '/changed later'
    expect(after.text).toEqual({ left: '/a', right: '/b' })
    expect(after.dir).toEqual({ left: '/d1', right: '/d2' })
    expect(before.text).toEqual({ left: '', right: '' })
  })

  it('brings back what a history entry saved, but not a path opened with the program, which was taken up once', () => {
    let saved = withViewArgs(initialViewArgs(), 'home', { opened: { path: '/x' } })
    saved = withViewArgs(saved, 'big', { left: '/a.bin', right: '/b.bin', binary: true })
    saved = withViewArgs(saved, 'three', { base: '/base', left: '/l', right: '/r', output: '/m' })
    // As the browser hands the entry back: a copy.
    const restored = restoredViewArgs(structuredClone(saved))
    expect(restored).toEqual({ ...saved, home: { opened: null } })
  })
})
