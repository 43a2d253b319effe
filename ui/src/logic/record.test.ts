import { afterEach, describe, expect, it } from 'vitest'
import type { LaunchRequest } from '../api/launch'
import { followLaunches, recentPairOf, recordComparison } from './record'

const waiting: LaunchRequest = { kind: 'text', paths: ['/tmp/x_LOCAL.py', '/tmp/git-blob-a/x.py'], launchId: 3 }
const plain: LaunchRequest = { kind: 'text', paths: ['/a', '/b'] }

describe('recentPairOf', () => {
  it.each([
    ['the user picked the pair', null, { left: '/a', right: '/b' }],
    ['a launch that does not wait', plain, { left: '/a', right: '/b' }],
    ['a launch that waits (git difftool)', waiting, null],
    ['a merge launch saving into its output', { ...waiting, kind: 'three' as const, output: '/repo/x.py' }, null],
  ])('%s', (_name, launch, want) => {
    expect(recentPairOf(launch, '/a', '/b')).toEqual(want)
  })

  it.each([
    ['left', '', '/b'],
    ['right', '/a', ''],
  ])('keeps no pair whose %s side is empty (a file on one side of a folder comparison)', (_side, left, right) => {
    expect(recentPairOf(null, left, right)).toBeNull()
  })
})

describe('recordComparison', () => {
  afterEach(() => followLaunches(() => null))

  it("writes the history but no recent pair for a waiting launch's view", async () => {
    const calls: string[] = []
    const services = {
      addRecent: async (l: string, r: string) => void calls.push(`recent ${l} ${r}`),
      addHistory: async (k: string, l: string) => void calls.push(`history ${k} ${l}`),
    }
    followLaunches(() => waiting)
    await recordComparison(services, 'text', '/t/l', '/t/r', 'same')
    followLaunches(() => null)
    await recordComparison(services, 'text', '/a', '/b', 'same')
    expect(calls).toEqual(['history text /t/l', 'recent /a /b', 'history text /a'])
  })
})
