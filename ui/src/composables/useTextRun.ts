// Running the text comparison for the view: the result and the row layout
// built from it, shown when its run is the newest, recorded, then the first
// hunk chosen. A pair refused as binary is offered to be compared byte by
// byte.
import { shallowRef, watch } from 'vue'
import { diffText } from '../api/commands'
import type { DiffTextArgs, DiffTextResult, IgnoreOptions } from '../api/types'
import { t } from '../i18n'
import { historyResult } from '../logic/text/history'
import { buildLayout, type Layout } from '../logic/text/layout'
import { failureKind } from '../api/errors'
import { reportError } from '../stores/toast'
import { measureToPaint } from './paintMark'
import { useComparisonRun, type RunChoice } from './useComparisonRun'

export interface TextRunHooks {
  // The two files; an empty path is the empty side of a file one folder
  // holds alone.
  paths(): { left: string; right: string }
  // The options to compare with.
  options(): Required<IgnoreOptions>
  // A new result is about to show: what belonged to the last one goes.
  newResult(): void
  goToFirstHunk(): void
  compareAsBinary(left: string, right: string): void
}

export function useTextRun(hooks: TextRunHooks) {
  // The result's line lists can hold millions of entries: keep them out of
  // deep reactivity.
  const result = shallowRef<DiffTextResult | null>(null)
  const layout = shallowRef<Layout | null>(null)

  const comparison = useComparisonRun<DiffTextArgs, DiffTextResult>({
    taskName: 'text',
    marks: 'diff',
    command: (args, taskId) => diffText(args, taskId),
    // A run that fails keeps the result shown and its decisions.
    show: (reply) => {
      hooks.newResult()
      result.value = reply
      layout.value = buildLayout({
        hunks: reply.hunks,
        leftLineCount: reply.left.line_count,
        rightLineCount: reply.right.line_count,
      })
      measureToPaint('diff-reply', 'diff-first-screen', 'diff-render')
    },
    record: (args, reply) => ({
      kind: 'text',
      left: args.left_path,
      right: args.right_path,
      result: historyResult(reply.hunk_count),
    }),
    afterShow: (reply) => {
      if (reply.hunk_count > 0) hooks.goToFirstHunk()
    },
    report: (failure, args) => {
      if (failureKind(failure) !== 'binary_file') return reportError(failure)
      const { left_path: left, right_path: right } = args
      reportError(failure, { caption: t('compareAsBinary'), run: () => hooks.compareAsBinary(left, right) })
    },
    // A comparison left before it finishes still goes on to be recorded.
    outlive: true,
  })

  function run(choice?: RunChoice) {
    const { left, right } = hooks.paths()
    if (!left && !right) return
    return comparison.run({ left_path: left, right_path: right, options: hooks.options() }, choice)
  }

  watch(hooks.paths, () => run(), { immediate: true })

  return {
    result,
    layout,
    loading: comparison.loading,
    failure: comparison.failure,
    task: comparison.task,
    cancel: comparison.cancel,
    run,
  }
}
