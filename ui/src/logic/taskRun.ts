// Progress and cancel for one view's long runs. Each run gets a fresh task
// name that the command carries as `task_id`; once the run has lasted
// PROGRESS_DELAY_MS its figures are asked for every POLL_MS (never when no
// run is active), and cancel() asks the back end to stop it. A view that
// goes away disposes its tracker: the run is cancelled and its answer, which
// no one is left to show, never settles. A run started to outlive its view
// is not cancelled then: it goes on unwatched and its answer settles, for
// work such as recording a comparison that does not need the view.

import type { TaskProgress } from '../api/types'

export type { TaskProgress }

export interface TaskState {
  // A run is under way.
  active: boolean
  // It has lasted long enough to show a progress bar.
  shown: boolean
  progress: TaskProgress | null
}

export interface TaskServices {
  taskProgress(taskId: string): Promise<TaskProgress | null>
  cancelTask(taskId: string): Promise<void>
}

export const PROGRESS_DELAY_MS = 300
export const POLL_MS = 250

export const idleTask = (): TaskState => ({ active: false, shown: false, progress: null })

let serial = 0
// Unique within the page; the time part keeps two pages of one server apart.
export function newTaskId(prefix: string): string {
  serial += 1
  return `${prefix}-${Date.now().toString(36)}-${serial}`
}

interface ActiveRun {
  id: string
  timer: ReturnType<typeof setTimeout> | undefined
  outlive: boolean
}

export interface RunOptions {
  // Disposing the tracker leaves this run going and its answer settles.
  outlive?: boolean
}

export class TaskTracker {
  private current: ActiveRun | null = null
  private disposed = false

  constructor(
    private readonly services: TaskServices,
    private readonly onChange: (state: TaskState) => void,
  ) {}

  // Runs work under a new task name; a run still active is cancelled first
  // (the newer one supersedes it).
  async run<T>(prefix: string, work: (taskId: string) => Promise<T>, options: RunOptions = {}): Promise<T> {
    this.cancel()
    const run: ActiveRun = { id: newTaskId(prefix), timer: undefined, outlive: options.outlive ?? false }
    this.current = run
    this.onChange({ active: true, shown: false, progress: null })
    run.timer = setTimeout(() => this.poll(run, true), PROGRESS_DELAY_MS)
    let failed = false
    let failure: unknown
    let value: T | undefined
    try {
      value = await work(run.id)
    } catch (e) {
      failed = true
      failure = e
    }
    this.finish(run)
    if (this.disposed && !run.outlive) return new Promise<T>(() => {})
    if (failed) throw failure
    return value as T
  }

  // Asks the active run, if any, to stop; it then fails with "已取消".
  cancel(): void {
    const run = this.current
    if (!run) return
    this.services.cancelTask(run.id).catch(() => {})
  }

  dispose(): void {
    this.disposed = true
    const run = this.current
    if (!run) return
    if (!run.outlive) this.cancel()
    this.finish(run)
  }

  private poll(run: ActiveRun, first: boolean): void {
    if (this.current !== run) return
    if (first) this.onChange({ active: true, shown: true, progress: null })
    this.services
      .taskProgress(run.id)
      .then((progress) => {
        if (this.current === run && progress) this.onChange({ active: true, shown: true, progress })
      })
      .catch(() => {})
      .finally(() => {
        if (this.current === run) run.timer = setTimeout(() => this.poll(run, false), POLL_MS)
      })
  }

  private finish(run: ActiveRun): void {
    clearTimeout(run.timer)
    if (this.current !== run) return
    this.current = null
    this.onChange(idleTask())
  }
}

const BYTE_PHASES: ReadonlySet<string> = new Set(['chunks', 'blocks', 'write'])
const BYTE_UNITS = ['KiB', 'MiB', 'GiB', 'TiB']

function bytesText(n: number): string {
  if (n < 1024) return `${n} B`
  let value = n / 1024
  let unit = 0
  while (value >= 1024 && unit + 1 < BYTE_UNITS.length) {
    value /= 1024
    unit += 1
  }
  return `${value.toFixed(1)} ${BYTE_UNITS[unit]}`
}

// "120 / 4000", "1.5 GiB / 8.0 GiB", "52000" (total not known yet).
export function progressFigures(p: TaskProgress): string {
  const figure = BYTE_PHASES.has(p.phase) ? bytesText : (n: number) => String(n)
  return p.total > 0 ? `${figure(p.done)} / ${figure(p.total)}` : figure(p.done)
}

// 0..100, or null when the total is not known (an indeterminate bar).
export function progressPercent(p: TaskProgress | null): number | null {
  if (!p || p.total <= 0) return null
  return Math.min(100, Math.floor((p.done * 100) / p.total))
}
