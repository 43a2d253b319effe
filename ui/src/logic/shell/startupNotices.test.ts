import { describe, expect, it } from 'vitest'
import type { StartupNotice } from '../../api/types'
import { noticeText, readTold, untold, writeTold } from './startupNotices'

const reset: StartupNotice = { kind: 'config_reset', path: '/c/config.json.bak', detail: '' }
const unwritable: StartupNotice = { kind: 'config_unwritable', path: '/c', detail: 'Not a directory' }
const unknown: StartupNotice = { kind: 'something_new', path: '/x', detail: '' }

describe('startup notices', () => {
  it('tells each known notice once, whatever order the runs list them in', () => {
    const first = untold([reset, unknown], [])
    expect(first.show).toEqual([reset])
    const second = untold([unwritable, reset], first.told)
    expect(second.show).toEqual([unwritable])
    expect(untold([reset, unwritable], second.told).show).toEqual([])
  })

  it('fills the text with the path and the cause', () => {
    expect(noticeText(unwritable)).toEqual({
      key: 'noticeConfigUnwritable',
      params: { path: '/c', detail: 'Not a directory' },
    })
    expect(noticeText(unknown)).toBeNull()
  })

  it('remembers what was told in the tab, and survives storage it cannot use', () => {
    const items = new Map<string, string>()
    const storage = { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v) }
    writeTold(storage, untold([reset], []).told)
    expect(untold([reset], readTold(storage)).show).toEqual([])

    items.set('sidelane.startupNoticesTold', '{not json')
    expect(readTold(storage)).toEqual([])
    const broken = { getItem: () => null, setItem: () => { throw new Error('quota') } }
    expect(() => writeTold(broken, ['a'])).not.toThrow()
  })
})
