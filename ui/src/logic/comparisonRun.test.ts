import { describe, expect, it } from 'vitest'
import type { DiffTextResult } from '../api/types'
import { ComparisonRunner, type RunServices } from './comparisonRun'

const result = (hunk_count: number) => ({ hunk_count }) as DiffTextResult
const args = (left = 'a.txt', right = 'b.txt') => ({ left_path: left, right_path: right, options: {} })

function deferred<T>() {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)))
  return { promise, resolve, reject }
}

// Records what the view and the services saw, in order.
function harness(overrides: Partial<RunServices> = {}) {
  const log: string[] = []
  const services: RunServices = {
    diffText: async () => result(2),
    addRecent: async (l, r) => log.push(`recent ${l} ${r}`),
    addHistory: async (kind, l, r, res) => log.push(`history ${kind} ${l} ${r} ${res}`),
    reportError: (e) => log.push(`error ${(e as Error).message}`),
    afterRender: async () => {},
    ...overrides,
  }
  const runner = new ComparisonRunner(services, {
    setLoading: (on) => log.push(on ? 'loading' : 'loaded'),
    showResult: (r) => log.push(`show ${r.hunk_count}`),
    showFailure: (m) => log.push(`failed ${m}`),
    goToFirstHunk: () => log.push('first hunk'),
  })
  return { runner, log }
}

describe('ComparisonRunner', () => {
  it('shows, records and then goes to the first hunk', async () => {
    const { runner, log } = harness()
    await runner.run(args())
    expect(log).toEqual(['loading', 'show 2', 'loaded', 'recent a.txt b.txt', 'history text a.txt b.txt 2 处差异', 'first hunk', 'loaded'])
  })

  it('does nothing while both paths are empty', async () => {
    const { runner, log } = harness()
    await runner.run(args('', ''))
    expect(log).toEqual([])
  })

  it('stays on no hunk when the files are equal', async () => {
    const { runner, log } = harness({ diffText: async () => result(0) })
    await runner.run(args())
    expect(log).not.toContain('first hunk')
    expect(log).toContain('history text a.txt b.txt 0 处差异')
  })

  it.each<[string, Partial<RunServices>, string[]]>([
    [
      'a failed comparison is reported',
      { diffText: async () => Promise.reject(new Error('无法读取 a.txt')) },
      ['loading', 'error 无法读取 a.txt', 'failed 无法读取 a.txt', 'loaded'],
    ],
    [
      'a failed recent entry is reported after the result shows; no history, no first hunk',
      { addRecent: async () => Promise.reject(new Error('db')) },
      ['loading', 'show 2', 'loaded', 'error db', 'loaded'],
    ],
    [
      'a failed history entry is ignored',
      { addHistory: async () => Promise.reject(new Error('db')) },
      ['loading', 'show 2', 'loaded', 'recent a.txt b.txt', 'first hunk', 'loaded'],
    ],
  ])('%s', async (_name, overrides, want) => {
    const { runner, log } = harness(overrides)
    await runner.run(args())
    expect(log).toEqual(want)
  })

  it('records a run the view left before it finished, and shows nothing of it', async () => {
    const reply = deferred<DiffTextResult>()
    const { runner, log } = harness({ diffText: () => reply.promise })
    const running = runner.run(args())
    runner.leave()
    reply.resolve(result(3))
    await running
    expect(log).toEqual(['loading', 'recent a.txt b.txt', 'history text a.txt b.txt 3 处差异'])
  })

  it('shows nothing of a run that fails after the view was left', async () => {
    const reply = deferred<DiffTextResult>()
    const { runner, log } = harness({ diffText: () => reply.promise })
    const running = runner.run(args())
    runner.leave()
    reply.reject(new Error('已取消'))
    await running
    expect(log).toEqual(['loading'])
  })

  it.each([
    [
      'agreed: shown and recorded',
      true,
      ['loading', 'loaded', 'asked', 'show 2', 'loaded', 'recent a.txt b.txt', 'history text a.txt b.txt 2 处差异', 'first hunk', 'loaded'],
    ],
    ['declined: the screen stays, nothing recorded', false, ['loading', 'loaded', 'asked', 'declined', 'loaded']],
  ])('an answer that must be agreed to first, %s', async (_name, agree, want) => {
    const { runner, log } = harness()
    await runner.run(args(), {
      mayShow: async () => (log.push('asked'), agree),
      declined: () => log.push('declined'),
    })
    expect(log).toEqual(want)
  })

  it('asks nothing when the comparison fails', async () => {
    const { runner, log } = harness({ diffText: async () => Promise.reject(new Error('忽略规则正则无效 `(`')) })
    await runner.run(args(), { mayShow: async () => (log.push('asked'), true), failed: () => log.push('undo options') })
    expect(log).toEqual(['loading', 'undo options', 'error 忽略规则正则无效 `(`', 'failed 忽略规则正则无效 `(`', 'loaded'])
  })

  it('drops the answer of a superseded run, whichever arrives last', async () => {
    const first = deferred<DiffTextResult>()
    const second = deferred<DiffTextResult>()
    const replies = [first.promise, second.promise]
    const { runner, log } = harness({ diffText: () => replies.shift()! })
    const a = runner.run(args())
    const b = runner.run(args())
    second.resolve(result(5))
    await b
    first.resolve(result(1))
    await a
    expect(log.filter((l) => l.startsWith('show'))).toEqual(['show 5'])
    expect(log.filter((l) => l.startsWith('history'))).toEqual(['history text a.txt b.txt 5 处差异'])
  })

  it('keeps loading while the newest run is still out, and hides the errors of older runs', async () => {
    const first = deferred<DiffTextResult>()
    const second = deferred<DiffTextResult>()
    const replies = [first.promise, second.promise]
    const { runner, log } = harness({ diffText: () => replies.shift()! })
    const a = runner.run(args())
    const b = runner.run(args())
    first.reject(new Error('old failure'))
    await a
    expect(log).toEqual(['loading', 'loading'])
    second.resolve(result(1))
    await b
    expect(log.at(-1)).toBe('loaded')
  })
})
