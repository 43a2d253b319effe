import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { POLL_MS, PROGRESS_DELAY_MS, TaskTracker, progressFigures, progressPercent, type TaskState } from './taskRun'

function setup() {
  const states: TaskState[] = []
  const services = {
    taskProgress: vi.fn(async () => ({ phase: 'content', done: 3, total: 10 })),
    cancelTask: vi.fn(async () => {}),
  }
  const tracker = new TaskTracker(services, (s) => states.push(s))
  return { states, services, tracker }
}

// A run that settles when told to.
function pending<T>() {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)))
  return { promise, resolve, reject }
}

describe('a tracked run', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('shows nothing and polls nothing for a quick run', async () => {
    const { states, services, tracker } = setup()
    await expect(tracker.run('dirs', async () => 7)).resolves.toBe(7)
    await vi.advanceTimersByTimeAsync(2000)
    expect(services.taskProgress).not.toHaveBeenCalled()
    expect(states.at(-1)).toEqual({ active: false, shown: false, progress: null })
  })

  it('shows figures after the delay, polls while active and stops after', async () => {
    const { states, services, tracker } = setup()
    const work = pending<string>()
    const ids: string[] = []
    const done = tracker.run('dirs', (id) => (ids.push(id), work.promise))
    await vi.advanceTimersByTimeAsync(PROGRESS_DELAY_MS - 1)
    expect(states.at(-1)?.shown).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    expect(services.taskProgress).toHaveBeenCalledWith(ids[0])
    expect(states.at(-1)).toEqual({ active: true, shown: true, progress: { phase: 'content', done: 3, total: 10 } })
    await vi.advanceTimersByTimeAsync(POLL_MS * 3)
    const polls = services.taskProgress.mock.calls.length
    expect(polls).toBeGreaterThanOrEqual(3)
    work.resolve('ok')
    await expect(done).resolves.toBe('ok')
    await vi.advanceTimersByTimeAsync(POLL_MS * 5)
    expect(services.taskProgress.mock.calls.length).toBe(polls)
    expect(states.at(-1)?.active).toBe(false)
  })

  it('cancels the run it is asked to and the one a newer run supersedes', async () => {
    const { services, tracker } = setup()
    const ids: string[] = []
    const first = pending<number>()
    void tracker.run('text', (id) => (ids.push(id), first.promise)).catch(() => {})
    tracker.cancel()
    expect(services.cancelTask).toHaveBeenLastCalledWith(ids[0])
    void tracker.run('text', (id) => (ids.push(id), new Promise<number>(() => {})))
    expect(services.cancelTask).toHaveBeenCalledTimes(2)
    expect(ids[0]).not.toBe(ids[1])
  })

  it('passes a failure on, but never answers once the view is gone', async () => {
    const { services, tracker } = setup()
    await expect(tracker.run('dirs', async () => Promise.reject(new Error('已取消')))).rejects.toThrow('已取消')

    const work = pending<number>()
    let settled = false
    void tracker.run('dirs', () => work.promise).finally(() => (settled = true))
    tracker.dispose()
    expect(services.cancelTask).toHaveBeenCalledOnce()
    work.reject(new Error('已取消'))
    await vi.advanceTimersByTimeAsync(1000)
    expect(settled).toBe(false)
  })
})

describe('a run that outlives its view', () => {
  it('is not cancelled when the view goes away, stops polling and still answers', async () => {
    vi.useFakeTimers()
    const { services, tracker } = setup()
    const work = pending<number>()
    const done = tracker.run('text', () => work.promise, { outlive: true })
    tracker.dispose()
    expect(services.cancelTask).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(PROGRESS_DELAY_MS + POLL_MS * 3)
    expect(services.taskProgress).not.toHaveBeenCalled()
    work.resolve(4)
    await expect(done).resolves.toBe(4)
    vi.useRealTimers()
  })
})

describe('figures', () => {
  it.each([
    [{ phase: 'content', done: 120, total: 4000 }, '120 / 4000', 3],
    [{ phase: 'walk', done: 52000, total: 0 }, '52000', null],
    [{ phase: 'chunks', done: 1536 * 1024 * 1024, total: 8 * 1024 ** 3 }, '1.5 GiB / 8.0 GiB', 18],
    [{ phase: 'write', done: 512, total: 512 }, '512 B / 512 B', 100],
  ])('%o reads %s', (p, text, percent) => {
    expect(progressFigures(p)).toBe(text)
    expect(progressPercent(p)).toBe(percent)
  })
})
