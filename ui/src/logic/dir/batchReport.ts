// The batch view's pairs and the steps of producing a report: ask for the
// file, have the back end compare the pairs and write it, show the totals,
// then open the report.
import type { BatchReportArgs, BatchSummary, ReportLocale, SaveDialogOptions } from '../../api/types'

export interface FolderPair {
  left: string
  right: string
}

export const REPORT_FILE_NAME = 'sidelane-report.html'

// Pairs with both folders chosen, in list order, as the back end takes them.
export function completePairs(pairs: readonly FolderPair[]): [string, string][] {
  return pairs.filter((p) => p.left && p.right).map((p) => [p.left, p.right])
}

export interface ReportServices {
  saveDialog(options: SaveDialogOptions): Promise<string | null>
  batchReport(args: BatchReportArgs): Promise<BatchSummary>
  openPath(path: string): Promise<unknown>
  showToast(text: string): void
  reportError(failure: unknown): void
}

export interface ReportView {
  setBusy(busy: boolean): void
  showSummary(summary: BatchSummary): void
}

export interface ReportTexts {
  needBothPaths: string
  saveReport: string
  saved: string
  // The interface's locale: the report's own words are written in it.
  locale: ReportLocale
}

// The report's language for the interface's locale: English for "en", else
// Chinese, as the interface's own texts fall back to Chinese.
export function reportLocale(locale: string): ReportLocale {
  return locale === 'en' ? 'en' : 'zh-CN'
}

export async function produceReport(
  pairs: readonly FolderPair[],
  services: ReportServices,
  view: ReportView,
  texts: ReportTexts,
): Promise<void> {
  const complete = completePairs(pairs)
  if (complete.length === 0) {
    services.showToast(texts.needBothPaths)
    return
  }
  view.setBusy(true)
  try {
    const output = await services.saveDialog({
      title: texts.saveReport,
      defaultPath: REPORT_FILE_NAME,
      filters: [{ name: 'HTML', extensions: ['html'] }],
    })
    if (output === null) return
    view.showSummary(await services.batchReport({ pairs: complete, output_path: output, locale: texts.locale }))
    services.showToast(texts.saved)
    // The summary and "saved" stand even when the system cannot open the file.
    await services.openPath(output)
  } catch (failure) {
    services.reportError(failure)
  } finally {
    view.setBusy(false)
  }
}
