import { describe, expect, it } from 'vitest'
import type { LaunchRequest } from '../api/launch'
import { LaunchSessions } from './launchSessions'

const merge = (launchId: number): LaunchRequest => ({
  kind: 'three',
  paths: ['/b', '/l', '/r'],
  launchId,
  output: `/merged${launchId}`,
})
const waitingText = (launchId: number): LaunchRequest => ({ kind: 'text', paths: ['/a', '/b'], launchId })
const plain: LaunchRequest = { kind: 'text', paths: ['/x', '/y'] }

// A shell that records what it was asked; views of kind "dir" cannot be shown.
function shell() {
  const log: string[] = []
  const sessions = new LaunchSessions({
    open: (r) => {
      log.push(`open ${r.launchId ?? 'plain'}`)
      return r.kind !== 'dir'
    },
    report: (id, outcome) => log.push(`${id} ${outcome}`),
    queued: (n) => log.push(`queued ${n}`),
  })
  return { log, sessions }
}

describe('LaunchSessions', () => {
  it('a merge launch ends when saved into its output, and the next one opens', () => {
    const { log, sessions } = shell()
    sessions.arrive(merge(1))
    sessions.arrive(merge(2))
    sessions.saved()
    expect(log).toEqual(['open 1', 'queued 1', '1 saved', 'open 2'])
    expect(sessions.current?.launchId).toBe(2)
  })

  it('leaving a view ends its launch once', () => {
    const { log, sessions } = shell()
    sessions.arrive(waitingText(1))
    sessions.left()
    sessions.left()
    expect(log).toEqual(['open 1', '1 left'])
    expect(sessions.current).toBeNull()
  })

  it('saving does not end a launch without an output file', () => {
    const { log, sessions } = shell()
    sessions.arrive({ ...merge(1), output: undefined })
    sessions.saved()
    expect(sessions.current?.launchId).toBe(1)
    sessions.left()
    expect(log).toEqual(['open 1', '1 left'])
  })

  it('a launch whose view cannot be shown ends at once', () => {
    const { log, sessions } = shell()
    sessions.arrive({ kind: 'dir', paths: ['/d1', '/d2'], launchId: 4 })
    expect(log).toEqual(['open 4', '4 left'])
    expect(sessions.current).toBeNull()
  })

  it('launches that do not wait open at once, or after a waiting one, and own nothing', () => {
    const { log, sessions } = shell()
    sessions.arrive(plain)
    expect(sessions.current).toBeNull()
    sessions.arrive(merge(1))
    sessions.arrive(plain)
    sessions.arrive(merge(2))
    sessions.left()
    // the plain request shows, and the next waiting one follows straight away
    expect(log).toEqual(['open plain', 'open 1', 'queued 1', 'queued 2', '1 left', 'open plain', 'open 2'])
    expect(sessions.current?.launchId).toBe(2)
  })
})
