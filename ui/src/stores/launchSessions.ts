// Launches that wait for their outcome, seen from the shell. A waiting
// launch owns the view it opened until its merge is saved into its output
// file ("saved") or the user leaves that view ("left"); the host then answers
// the waiting process. Launches that arrive meanwhile, waiting or not, queue
// behind it in their order, so that each gets its own outcome from what the
// user does with its own view.
import type { LaunchOutcome } from '../api/commands'
import type { LaunchRequest } from '../api/launch'

export interface LaunchShell {
  // Shows the request's view; false when that view cannot be shown.
  open(request: LaunchRequest): boolean
  report(launchId: number, outcome: LaunchOutcome): void
  // A request had to wait; waiting is the queue's length.
  queued(waiting: number): void
}

export class LaunchSessions {
  private owner: LaunchRequest | null = null
  private readonly queue: LaunchRequest[] = []

  constructor(private readonly shell: LaunchShell) {}

  // The waiting launch whose view is shown, if any.
  get current(): LaunchRequest | null {
    return this.owner
  }

  arrive(request: LaunchRequest): void {
    if (this.owner) {
      this.queue.push(request)
      this.shell.queued(this.queue.length)
      return
    }
    this.start(request)
  }

  // The user moved away from the launch's view (call after the move).
  left(): void {
    if (this.owner) this.finish('left')
  }

  // The merge view saved into the launch's output file.
  saved(): void {
    if (this.owner?.output) this.finish('saved')
  }

  private start(request: LaunchRequest): void {
    const shown = this.shell.open(request)
    if (request.launchId === undefined) return this.next()
    this.owner = request
    if (!shown) this.finish('left')
  }

  private finish(outcome: LaunchOutcome): void {
    const id = this.owner?.launchId
    this.owner = null
    if (id !== undefined) this.shell.report(id, outcome)
    this.next()
  }

  private next(): void {
    const request = this.queue.shift()
    if (request) this.start(request)
  }
}
