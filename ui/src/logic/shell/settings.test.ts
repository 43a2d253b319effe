import { describe, expect, it } from 'vitest'
import type { AppConfig } from '../../api/types'
import { generalToStore, storedAsSent } from './settings'

const config = (theme: string, locale: string | null, autoStart: boolean): AppConfig => ({
  configVersion: 1,
  general: { theme, locale, autoStart },
  recent: [],
  window: { width: 1280, height: 800, maximized: false },
})

describe('generalToStore', () => {
  it.each([
    ['no configuration: defaults for the others', null, { theme: 'light' }, { theme: 'light', locale: 'zh-CN', autoStart: false }],
    ['stored values kept', config('light', 'en', true), { autoStart: false }, { theme: 'light', locale: 'en', autoStart: false }],
    ['missing locale falls back', config('system', null, false), { theme: 'dark' }, { theme: 'dark', locale: 'zh-CN', autoStart: false }],
    ['empty theme falls back', config('', 'en', false), { locale: 'zh-CN' }, { theme: 'dark', locale: 'zh-CN', autoStart: false }],
  ])('%s', (_name, stored, change, want) => {
    expect(generalToStore(stored, change)).toEqual(want)
  })
})

describe('storedAsSent', () => {
  const sent = { theme: 'light', locale: 'en', autoStart: true }
  it.each([
    ['the file holds what was sent', config('light', 'en', true), true],
    ['the older theme is still on disk', config('dark', 'en', true), false],
    ['a file without a locale', config('light', null, true), false],
    ['the log-on setting not stored', config('light', 'en', false), false],
  ])('%s', (_name, reply, want) => {
    expect(storedAsSent(sent, reply)).toBe(want)
  })
})
