// What the start-up set aside or had to do without (a damaged config.json,
// a configuration folder that cannot be written, no single instance), told
// once per run: a reload of the page in the same tab does not tell again.
import type { StartupNotice } from '../../api/types'
import type { TextKey } from '../../i18n'

const TEXT_OF_KIND: Readonly<Record<string, TextKey>> = {
  config_reset: 'noticeConfigReset',
  config_unwritable: 'noticeConfigUnwritable',
  single_instance_off: 'noticeSingleInstanceOff',
}

export interface NoticeText {
  key: TextKey
  params: { path: string; detail: string }
}

// The text of a notice; null for a kind this page does not know.
export function noticeText(notice: StartupNotice): NoticeText | null {
  const key = TEXT_OF_KIND[notice.kind]
  return key ? { key, params: { path: notice.path, detail: notice.detail } } : null
}

const noticeId = (notice: StartupNotice) => `${notice.kind}\u0000${notice.path}`

// The notices not told yet, and what to remember as told afterwards.
export function untold(notices: readonly StartupNotice[], told: readonly string[]): { show: StartupNotice[]; told: string[] } {
  const show = notices.filter((n) => noticeText(n) !== null && !told.includes(noticeId(n)))
  return { show, told: [...told, ...show.map(noticeId)] }
}

// Kept for the tab's life: a new run of `serve` is a new tab, and the
// desktop window's page lives as long as its program.
const TOLD_KEY = 'sidelane.startupNoticesTold'

export function readTold(storage: Pick<Storage, 'getItem'>): string[] {
  try {
    const value: unknown = JSON.parse(storage.getItem(TOLD_KEY) ?? '[]')
    return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []
  } catch {
    return []
  }
}

export function writeTold(storage: Pick<Storage, 'setItem'>, told: string[]): void {
  try {
    storage.setItem(TOLD_KEY, JSON.stringify(told))
  } catch {
    // no session storage: told again after a reload
  }
}
