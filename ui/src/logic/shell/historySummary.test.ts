import { describe, expect, it } from 'vitest'
import { en, zhCN, type TextKey } from '../../i18n/tables'
import { fill } from '../../i18n/text'
import { historySummaryText, parseHistorySummary } from './historySummary'

const inTable = (table: Record<TextKey, string>) => (key: TextKey, params: Readonly<Record<string, number>>) =>
  fill(table[key], params)

describe('stored history results', () => {
  // stored, parsed, English; zh-CN shows every one exactly as stored.
  const cases: [string, ReturnType<typeof parseHistorySummary>, string][] = [
    ['3 处差异', { form: 'hunks', n: 3 }, 'Changes: 3'],
    ['0 处差异', { form: 'hunks', n: 0 }, 'Changes: 0'],
    ['7 改 / 156 增 / 1 删', { form: 'folders', changed: 7, added: 156, removed: 1 }, 'Changed 7 / Added 156 / Removed 1'],
    ['0 改 / 0 增 / 0 删', { form: 'folders', changed: 0, added: 0, removed: 0 }, 'Changed 0 / Added 0 / Removed 0'],
    ['2 冲突', { form: 'conflicts', n: 2 }, 'Conflicts: 2'],
    ['123456789012345 处差异', { form: 'hunks', n: 123456789012345 }, 'Changes: 123456789012345'],
    // Forms no recording writes are shown as they are.
    ['', null, ''],
    ['same', null, 'same'],
    ['3处差异', null, '3处差异'],
    ['03 处差异', null, '03 处差异'],
    ['-1 冲突', null, '-1 冲突'],
    ['1.5 冲突', null, '1.5 冲突'],
    [' 3 处差异', null, ' 3 处差异'],
    ['3 处差异\n', null, '3 处差异\n'],
    ['3 改 / 1 增', null, '3 改 / 1 增'],
    ['1234567890123456 处差异', null, '1234567890123456 处差异'],
    ['2 conflicts', null, '2 conflicts'],
  ]
  it.each(cases)('%j', (stored, parsed, english) => {
    expect(parseHistorySummary(stored)).toEqual(parsed)
    expect(historySummaryText(stored, inTable(en))).toBe(english)
    expect(historySummaryText(stored, inTable(zhCN))).toBe(stored)
  })
})
