// The result a history entry stores is data in one fixed wording whatever the
// language ("3 处差异", "4 改 / 1 增 / 0 删", "2 冲突"). The home page and the
// history list read its numbers back and word them in the user's language;
// a result in any other form is shown as it was stored.
import type { TextKey } from '../../i18n'

export type HistorySummary =
  | { readonly form: 'hunks'; readonly n: number }
  | { readonly form: 'folders'; readonly changed: number; readonly added: number; readonly removed: number }
  | { readonly form: 'conflicts'; readonly n: number }

// A count as the recording wrote it: no sign, no leading zero, exact as a number.
const COUNT = '(0|[1-9][0-9]{0,14})'
const HUNKS = new RegExp(`^${COUNT} 处差异$`)
const FOLDERS = new RegExp(`^${COUNT} 改 / ${COUNT} 增 / ${COUNT} 删$`)
const CONFLICTS = new RegExp(`^${COUNT} 冲突$`)

export function parseHistorySummary(stored: string): HistorySummary | null {
  let m = HUNKS.exec(stored)
  if (m) return { form: 'hunks', n: Number(m[1]) }
  m = FOLDERS.exec(stored)
  if (m) return { form: 'folders', changed: Number(m[1]), added: Number(m[2]), removed: Number(m[3]) }
  m = CONFLICTS.exec(stored)
  if (m) return { form: 'conflicts', n: Number(m[1]) }
  return null
}

type Translate = (key: TextKey, params: Readonly<Record<string, number>>) => string

export function historySummaryText(stored: string, t: Translate): string {
  const summary = parseHistorySummary(stored)
  if (!summary) return stored
  switch (summary.form) {
    case 'hunks':
      return t('summaryHunks', { n: summary.n })
    case 'folders':
      return t('summaryFolders', { changed: summary.changed, added: summary.added, removed: summary.removed })
    case 'conflicts':
      return t('summaryConflicts', { n: summary.n })
  }
}
