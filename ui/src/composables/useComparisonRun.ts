// The one way a view runs a long comparison command.
//
//   const comparison = useComparisonRun<Args, Result>({
//     taskName: 'dirs',                                   // names each run's task
//     command: (args, taskId) => diffDirs(args, taskId),  // the command itself
//     show: (result, args) => { … },                      // put a winning answer on screen
//     record: (args, result) => ({ kind, left, right, result: text }),  // optional
//     afterShow: (result, args, current) => { … },        // optional, once recorded and painted
//     report: (failure, args) => { … },                   // optional, default: the failure toast
//     outlive: true,                                      // optional, see below
//     marks: 'dir',                                       // optional, see below
//   })
//   comparison.run(args, choice?)   starts a run; resolves when it has settled
//   comparison.cancel()             asks the back end to stop the active run
//   comparison.loading              a run is out (drives the spinner / progress bar)
//   comparison.failure              the message of the newest run if it failed,
//                                   for the body; '' once a result shows
//   comparison.task                 progress of the active run, for TaskProgressBar
//
// Newest request wins: the answer (or failure) of a run that a newer one
// overtook is dropped unseen and unrecorded. A shown result is recorded: the
// recent pair first, then the history entry (a failed recent pair is
// reported and stops the recording; a failed history entry is ignored).
// A RunChoice may ask before an answer replaces what is shown; a declined
// answer is neither shown nor recorded.
//
// When the view goes away the active run is cancelled and never settles,
// unless `outlive` is set: then it goes on, and its answer, if still the
// newest, is recorded without being shown.
//
// `marks` names the performance marks `<marks>-request` and `<marks>-reply`
// set around the command, for the browser benchmarks.
import { nextTick, onBeforeUnmount, ref, type Ref, type ShallowRef } from 'vue'
import { addHistory, addRecent } from '../api/commands'
import { errorText } from '../i18n/errorText'
import { recordComparison, type RecordServices, type Recording } from '../logic/record'
import { LatestOnly } from '../logic/latest'
import type { RunOptions, TaskState } from '../logic/taskRun'
import { reportError } from '../stores/toast'
import { useTask } from './useTask'

export type { Recording } from '../logic/record'

export interface ComparisonSpec<Args, Result> {
  taskName: string | ((args: Args) => string)
  command: (args: Args, taskId: string) => Promise<Result>
  show: (result: Result, args: Args) => void
  record?: (args: Args, result: Result) => Recording
  // After the result is shown, recorded and painted; `current` tells whether
  // the run is still the newest (work it starts may outlast that).
  afterShow?: (result: Result, args: Args, current: () => boolean) => void | Promise<void>
  report?: (failure: unknown, args: Args) => void
  outlive?: boolean
  marks?: string
}

export interface RunChoice {
  // Asked once the answer is in, before it replaces what is shown; false
  // keeps the screen as it is and drops the answer unrecorded.
  mayShow?: () => Promise<boolean>
  // Called when mayShow said no.
  declined?: () => void
  // Called when the comparison itself failed (before it is reported).
  failed?: () => void
}

export interface ComparisonRun<Args> {
  readonly loading: Readonly<Ref<boolean>>
  readonly failure: Readonly<Ref<string>>
  run(args: Args, choice?: RunChoice): Promise<void>
}

// What the runner needs from around it; useComparisonRun supplies the real
// ones, tests their own.
export interface RunHost extends RecordServices {
  runTask<T>(name: string, work: (taskId: string) => Promise<T>, options: RunOptions): Promise<T>
  reportError(failure: unknown): void
  // Resolves once the screen shows what was just put on it.
  afterRender(): Promise<void>
}

// The runner without Vue's lifecycle: `leave` is what the view's going away
// calls.
export function createComparisonRun<Args, Result>(
  spec: ComparisonSpec<Args, Result>,
  host: RunHost,
): ComparisonRun<Args> & { leave(): void } {
  const loading = ref(false)
  const failure = ref('')
  const latest = new LatestOnly()
  let left = false

  async function command(args: Args, taskId: string): Promise<Result> {
    if (spec.marks) performance.mark(`${spec.marks}-request`)
    const reply = await spec.command(args, taskId)
    if (spec.marks) performance.mark(`${spec.marks}-reply`)
    return reply
  }

  async function run(args: Args, choice: RunChoice = {}): Promise<void> {
    const ticket = latest.begin()
    const current = () => latest.isCurrent(ticket) && !left
    const report = (e: unknown) => (spec.report ? spec.report(e, args) : host.reportError(e))
    const name = typeof spec.taskName === 'string' ? spec.taskName : spec.taskName(args)
    loading.value = true
    let reply: Result
    try {
      reply = await host.runTask(name, (taskId) => command(args, taskId), { outlive: spec.outlive })
    } catch (e) {
      if (current()) {
        choice.failed?.()
        report(e)
        failure.value = errorText(e)
        loading.value = false
      }
      return
    }
    const record = async () => {
      if (!spec.record) return
      const r = spec.record(args, reply)
      await recordComparison(host, r.kind, r.left, r.right, r.result, r.recent)
    }
    if (left && latest.isCurrent(ticket)) {
      await record().catch(() => {})
      return
    }
    try {
      if (!current()) return
      if (choice.mayShow) {
        loading.value = false
        const show = await choice.mayShow()
        if (!current()) return
        if (!show) {
          choice.declined?.()
          return
        }
      }
      failure.value = ''
      spec.show(reply, args)
      loading.value = false
      await record()
      if (!spec.afterShow) return
      await host.afterRender()
      if (current()) await spec.afterShow(reply, args, current)
    } catch (e) {
      if (current()) report(e)
    } finally {
      if (current()) loading.value = false
    }
  }

  return {
    loading,
    failure,
    run,
    leave: () => {
      left = true
    },
  }
}

export function useComparisonRun<Args, Result>(
  spec: ComparisonSpec<Args, Result>,
): ComparisonRun<Args> & { readonly task: Readonly<ShallowRef<TaskState>>; cancel(): void } {
  const task = useTask()
  const runner = createComparisonRun(spec, {
    runTask: task.run,
    addRecent,
    addHistory,
    reportError: (e) => reportError(e),
    afterRender: () => nextTick(),
  })
  onBeforeUnmount(runner.leave)
  return { loading: runner.loading, failure: runner.failure, run: runner.run, task: task.state, cancel: task.cancel }
}
