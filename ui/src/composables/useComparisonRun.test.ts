import { describe, expect, it } from 'vitest'
import { watch } from 'vue'
import { createComparisonRun, type ComparisonSpec, type RunChoice, type RunHost } from './useComparisonRun'

interface Args {
  left: string
  right: string
}
interface Result {
  hunks: number
}

const args: Args = { left: 'a.txt', right: 'b.txt' }
const result = (hunks: number): Result => ({ hunks })

function deferred<T>() {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)))
  return { promise, resolve, reject }
}

// A runner whose host, command and view write what they see, in order, to
// one log; loading shows as 'loading' / 'loaded' whenever it changes.
function harness(
  command: (args: Args) => Promise<Result> = async () => result(2),
  host: Partial<RunHost> = {},
  spec: Partial<ComparisonSpec<Args, Result>> = {},
) {
  const log: string[] = []
  const tasks: string[] = []
  const runner = createComparisonRun<Args, Result>(
    {
      taskName: 'text',
      command: (a, taskId) => (tasks.push(taskId), command(a)),
      show: (r) => log.push(`show ${r.hunks}`),
      record: (a, r) => ({ kind: 'text', left: a.left, right: a.right, result: `${r.hunks} 处差异` }),
      afterShow: (r) => void (r.hunks > 0 && log.push('first hunk')),
      ...spec,
    },
    {
      runTask: (name, work) => work(`${name}-1`),
      addRecent: async (l, r) => log.push(`recent ${l} ${r}`),
      addHistory: async (kind, l, r, res) => log.push(`history ${kind} ${l} ${r} ${res}`),
      reportError: (e) => log.push(`error ${(e as Error).message}`),
      afterRender: async () => void log.push('painted'),
      ...host,
    },
  )
  watch(runner.loading, (on) => log.push(on ? 'loading' : 'loaded'), { flush: 'sync' })
  watch(runner.failure, (m) => log.push(`body ${m}`), { flush: 'sync' })
  return { runner, log, tasks }
}

const fails = (message: string) => async () => Promise.reject(new Error(message))

describe('a comparison run', () => {
  it('runs the command under its task, shows, records recent then history, and then acts on the painted result', async () => {
    const { runner, log, tasks } = harness()
    await runner.run(args)
    expect(tasks).toEqual(['text-1'])
    expect(log).toEqual(['loading', 'show 2', 'loaded', 'recent a.txt b.txt', 'history text a.txt b.txt 2 处差异', 'painted', 'first hunk'])
  })

  it('names the task from the arguments when asked to', async () => {
    const { runner, tasks } = harness(undefined, {}, { taskName: (a) => (a.left.endsWith('.bin') ? 'binary' : 'big') })
    await runner.run({ left: 'x.bin', right: 'y.bin' })
    await runner.run(args)
    expect(tasks).toEqual(['binary-1', 'big-1'])
  })

  it.each<[string, Parameters<typeof harness>, string[]]>([
    [
      'a failed comparison is reported and its message shown in the body',
      [fails('无法读取 a.txt')],
      ['loading', 'error 无法读取 a.txt', 'body 无法读取 a.txt', 'loaded'],
    ],
    [
      'a failed recent pair is reported after the result shows; no history, nothing after',
      [undefined, { addRecent: fails('db') }],
      ['loading', 'show 2', 'loaded', 'error db'],
    ],
    [
      'a failed history entry is ignored',
      [undefined, { addHistory: fails('db') }],
      ['loading', 'show 2', 'loaded', 'recent a.txt b.txt', 'painted', 'first hunk'],
    ],
    [
      'a result that is not recorded is shown alone',
      [undefined, {}, { record: undefined, afterShow: undefined }],
      ['loading', 'show 2', 'loaded'],
    ],
  ])('%s', async (_name, setup, want) => {
    const { runner, log } = harness(...setup)
    await runner.run(args)
    expect(log).toEqual(want)
  })

  it("gives the failures to the view's own reporter, with the run's arguments", async () => {
    const reported: string[] = []
    const report = (e: unknown, a: Args) => reported.push(`${(e as Error).message} ${a.left}`)
    const { runner, log } = harness(fails('二进制文件'), {}, { report })
    await runner.run(args)
    expect(reported).toEqual(['二进制文件 a.txt'])
    expect(log).toEqual(['loading', 'body 二进制文件', 'loaded'])
  })

  it('clears the body message once a result shows', async () => {
    const replies = [fails('无法读取 a.txt')(), Promise.resolve(result(0))]
    const { runner, log } = harness(() => replies.shift()!)
    await runner.run(args)
    await runner.run(args)
    expect(log.slice(4)).toEqual(['loading', 'body ', 'show 0', 'loaded', 'recent a.txt b.txt', 'history text a.txt b.txt 0 处差异', 'painted'])
  })

  it.each<[string, boolean, string[]]>([
    ['agreed: shown and recorded', true, ['loading', 'loaded', 'asked', 'show 2', 'recent a.txt b.txt', 'history text a.txt b.txt 2 处差异', 'painted', 'first hunk']],
    ['declined: the screen stays, nothing recorded', false, ['loading', 'loaded', 'asked', 'declined']],
  ])('an answer that must be agreed to first, %s', async (_name, agree, want) => {
    const { runner, log } = harness()
    await runner.run(args, {
      mayShow: async () => (log.push('asked'), agree),
      declined: () => log.push('declined'),
    })
    expect(log).toEqual(want)
  })

  it('asks nothing when the comparison fails, and undoes first', async () => {
    const { runner, log } = harness(fails('忽略规则正则无效 `(`'))
    const choice: RunChoice = { mayShow: async () => (log.push('asked'), true), failed: () => log.push('undo options') }
    await runner.run(args, choice)
    expect(log).toEqual(['loading', 'undo options', 'error 忽略规则正则无效 `(`', 'body 忽略规则正则无效 `(`', 'loaded'])
  })

  // Two runs out at once, each answering when told.
  function twoRuns() {
    const first = deferred<Result>()
    const second = deferred<Result>()
    const replies = [first.promise, second.promise]
    const h = harness(() => replies.shift()!)
    return { ...h, first, second, a: h.runner.run(args), b: h.runner.run(args) }
  }

  it('drops the answer of an overtaken run, whichever arrives last', async () => {
    const { log, first, second, a, b } = twoRuns()
    second.resolve(result(5))
    await b
    first.resolve(result(1))
    await a
    expect(log.filter((l) => /^(show|recent|history)/.test(l))).toEqual([
      'show 5',
      'recent a.txt b.txt',
      'history text a.txt b.txt 5 处差异',
    ])
  })

  it('keeps loading while the newest run is out, and hides the failures of older runs', async () => {
    const { runner, log, first, second, a, b } = twoRuns()
    first.reject(new Error('已取消'))
    await a
    expect(log).toEqual(['loading'])
    expect(runner.loading.value).toBe(true)
    second.resolve(result(1))
    await b
    expect(runner.loading.value).toBe(false)
  })

  it('tells later work when a newer run overtook it', async () => {
    let current!: () => boolean
    const { runner } = harness(undefined, {}, { afterShow: (_r, _a, isCurrent) => void (current = isCurrent) })
    await runner.run(args)
    expect(current()).toBe(true)
    void runner.run(args)
    expect(current()).toBe(false)
  })

  it('a cancelled run fails like any other and its message shows', async () => {
    const { runner, log } = harness(fails('已取消'))
    await runner.run(args)
    expect(log).toEqual(['loading', 'error 已取消', 'body 已取消', 'loaded'])
  })

  it('asks for the task to run past the view only when told to', async () => {
    const seen: (boolean | undefined)[] = []
    for (const outlive of [true, undefined]) {
      const { runner } = harness(undefined, { runTask: (n, work, options) => (seen.push(options.outlive), work(n)) }, { outlive })
      await runner.run(args)
    }
    expect(seen).toEqual([true, undefined])
  })

  it('marks the request before the command and the reply once it answered, for the benchmarks', async () => {
    const marked = (name: string) => performance.getEntriesByName(name).length
    const seen: number[] = []
    const { runner } = harness(async () => (seen.push(marked('t-request'), marked('t-reply')), result(1)), {}, { marks: 't' })
    await runner.run(args)
    expect([...seen, marked('t-request'), marked('t-reply')]).toEqual([1, 0, 1, 1])
  })

  it('records a run the view left before it finished, and shows nothing of it', async () => {
    const reply = deferred<Result>()
    const { runner, log } = harness(() => reply.promise)
    const running = runner.run(args)
    runner.leave()
    reply.resolve(result(3))
    await running
    expect(log).toEqual(['loading', 'recent a.txt b.txt', 'history text a.txt b.txt 3 处差异'])
  })

  it('shows and reports nothing of a run that fails after the view was left', async () => {
    const reply = deferred<Result>()
    const { runner, log } = harness(() => reply.promise)
    const running = runner.run(args)
    runner.leave()
    reply.reject(new Error('已取消'))
    await running
    expect(log).toEqual(['loading'])
  })

  it('records a different recent pair when the recording names one', async () => {
    const { runner, log } = harness(undefined, {}, {
      record: () => ({ kind: 'merge', left: '/base', right: '/l + /r', result: '1 冲突', recent: { left: '/l', right: '/r' } }),
    })
    await runner.run(args)
    expect(log.filter((l) => /^(recent|history)/.test(l))).toEqual(['recent /l /r', 'history merge /base /l + /r 1 冲突'])
  })
})
