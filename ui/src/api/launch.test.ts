import { describe, expect, it, vi } from 'vitest'
import { deliverLaunch, onLaunchRequest, sideForOpenedPath, type LaunchRequest } from './launch'

const hostCall = (request: LaunchRequest) =>
  (globalThis as { sidelaneOpen?: (r: LaunchRequest) => void }).sidelaneOpen?.(request)

describe('launch requests', () => {
  it('keeps requests that arrive before the shell listens, in order, then delivers at once', () => {
    const early: LaunchRequest = { kind: 'text', paths: ['/a', '/b'] }
    const second: LaunchRequest = { kind: 'dir', paths: ['/x', '/y'] }
    hostCall(early)
    deliverLaunch(second)
    const seen = vi.fn()
    onLaunchRequest(seen)
    expect(seen.mock.calls).toEqual([[early], [second]])
    const late: LaunchRequest = { kind: 'three', paths: ['/b', '/l', '/r'] }
    hostCall(late)
    expect(seen).toHaveBeenLastCalledWith(late)
    expect(seen).toHaveBeenCalledTimes(3)
  })
})

describe('requests sent before the page script ran', () => {
  it('wait in sidelanePending and reach the shell when it listens', async () => {
    const queued: LaunchRequest = { kind: 'pick', paths: ['/early.txt'] }
    const host = globalThis as { sidelanePending?: LaunchRequest[] }
    host.sidelanePending = [queued]
    vi.resetModules()
    const fresh = await import('./launch')
    const seen = vi.fn()
    fresh.onLaunchRequest(seen)
    expect(seen.mock.calls).toEqual([[queued]])
    expect(host.sidelanePending).toEqual([])
  })
})

describe('a path opened on its own', () => {
  it.each([
    { left: '', right: '', side: 'left' },
    { left: '/a', right: '', side: 'right' },
    { left: '', right: '/b', side: 'left' },
    { left: '/a', right: '/b', side: 'left' },
  ] as const)('goes to the first empty box: $left | $right -> $side', ({ left, right, side }) => {
    expect(sideForOpenedPath({ left, right })).toBe(side)
  })
})
