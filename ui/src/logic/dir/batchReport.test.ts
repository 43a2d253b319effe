import { describe, expect, it, vi } from 'vitest'
import type { BatchSummary } from '../../api/types'
import { completePairs, produceReport, reportLocale, type FolderPair, type ReportServices } from './batchReport'

const SUMMARY: BatchSummary = {
  total_pairs: 1,
  same_count: 0,
  diff_count: 1,
  total_added: 2,
  total_removed: 1,
  total_changed: 3,
  output_path: '/out/r.html',
}
const TEXTS = { needBothPaths: 'need both', saveReport: 'save report', saved: 'saved', locale: 'en' } as const

// Records every call in order, so a test can read what happened and when.
function harness(overrides: Partial<ReportServices> = {}) {
  const log: string[] = []
  const services: ReportServices = {
    saveDialog: vi.fn(async () => '/out/r.html'),
    batchReport: vi.fn(async () => SUMMARY),
    openPath: vi.fn(async () => null),
    showToast: (text) => log.push(`toast ${text}`),
    reportError: (e) => log.push(`error ${(e as Error).message}`),
    ...overrides,
  }
  const view = {
    setBusy: (busy: boolean) => log.push(`busy ${busy}`),
    showSummary: (s: BatchSummary) => log.push(`summary ${s.total_pairs}`),
  }
  return { log, services, run: (pairs: FolderPair[]) => produceReport(pairs, services, view, TEXTS) }
}

describe('complete pairs', () => {
  it('keeps pairs with both folders, in order, and skips the others', () => {
    const pairs = [
      { left: '/a', right: '/b' },
      { left: '/c', right: '' },
      { left: '', right: '' },
      { left: '/e', right: '/e' },
    ]
    expect(completePairs(pairs)).toEqual([
      ['/a', '/b'],
      ['/e', '/e'],
    ])
  })
})

describe('the report language', () => {
  // Chinese wherever the interface's own texts are Chinese, unknown locales included.
  it.each([
    ['en', 'en'],
    ['zh-CN', 'zh-CN'],
    ['fr', 'zh-CN'],
    ['', 'zh-CN'],
  ])('%j -> %s', (locale, want) => expect(reportLocale(locale)).toBe(want))
})

describe('producing a report', () => {
  it('sends only the complete pairs, shows the summary, says saved, then opens the report', async () => {
    const h = harness()
    await h.run([
      { left: '/a', right: '/b' },
      { left: '/c', right: '' },
    ])
    expect(h.services.saveDialog).toHaveBeenCalledWith({
      title: 'save report',
      defaultPath: 'sidelane-report.html',
      filters: [{ name: 'HTML', extensions: ['html'] }],
    })
    expect(h.services.batchReport).toHaveBeenCalledWith({ pairs: [['/a', '/b']], output_path: '/out/r.html', locale: 'en' })
    expect(h.services.openPath).toHaveBeenCalledWith('/out/r.html')
    expect(h.log).toEqual(['busy true', 'summary 1', 'toast saved', 'busy false'])
  })

  it('without a complete pair says so and asks nothing', async () => {
    const h = harness()
    await h.run([{ left: '/a', right: '' }])
    expect(h.log).toEqual(['toast need both'])
    expect(h.services.saveDialog).not.toHaveBeenCalled()
  })

  it('a cancelled dialog sends nothing and ends busy', async () => {
    const h = harness({ saveDialog: vi.fn(async () => null) })
    await h.run([{ left: '/a', right: '/b' }])
    expect(h.services.batchReport).not.toHaveBeenCalled()
    expect(h.log).toEqual(['busy true', 'busy false'])
  })

  it.each([
    ['the report fails: no summary, no saved', { batchReport: vi.fn(async () => Promise.reject(new Error('写入报表失败 /x: denied'))) }, ['busy true', 'error 写入报表失败 /x: denied', 'busy false']],
    ['opening fails after the summary and saved', { openPath: vi.fn(async () => Promise.reject(new Error('打开失败: gone'))) }, ['busy true', 'summary 1', 'toast saved', 'error 打开失败: gone', 'busy false']],
  ])('%s', async (_name, overrides, want) => {
    const h = harness(overrides)
    await h.run([{ left: '/a', right: '/b' }])
    expect(h.log).toEqual(want)
  })
})
