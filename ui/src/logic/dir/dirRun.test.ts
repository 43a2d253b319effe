import { describe, expect, it } from 'vitest'
import type { DirDiffArgs, DirDiffResult } from '../../api/types'
import { FolderRunner, historyResult, splitIgnorePatterns, type FolderRunServices } from './dirRun'

const counts = { same: 4, changed: 3, added: 2, removed: 1, total_compared: 7 }
const reply = (warning: string | null = null) => ({ entries: [], counts, warning }) as unknown as DirDiffResult

function harness(overrides: Partial<FolderRunServices> = {}) {
  const log: string[] = []
  const sent: DirDiffArgs[] = []
  const services: FolderRunServices = {
    diffDirs: async (args) => (sent.push(args), reply()),
    addRecent: async (l, r) => log.push(`recent ${l} ${r}`),
    addHistory: async (kind, l, r, res) => log.push(`history ${kind} ${l} ${r} ${res}`),
    reportError: (e) => log.push(`error ${(e as Error).message}`),
    ...overrides,
  }
  const runner = new FolderRunner(services, {
    setLoading: (on) => log.push(on ? 'loading' : 'loaded'),
    showResult: (r) => log.push(`show ${r.counts.changed}`),
  })
  return { runner, log, sent }
}

describe('FolderRunner', () => {
  it('sends the roots and patterns, shows the result, then records it', async () => {
    const { runner, log, sent } = harness()
    await runner.run('/l', '/r', ['*.o', 'node_modules'])
    expect(sent).toEqual([
      { left_path: '/l', right_path: '/r', options: { size_tolerance: 0, ignore_patterns: ['*.o', 'node_modules'] } },
    ])
    expect(log).toEqual(['loading', 'show 3', 'loaded', 'recent /l /r', 'history dir /l /r 3 改 / 2 增 / 1 删', 'loaded'])
  })

  it.each<[string, Partial<FolderRunServices>, string[]]>([
    ['a failed comparison is reported and shows nothing', { diffDirs: async () => Promise.reject(new Error('左侧不是目录：/l')) }, ['loading', 'error 左侧不是目录：/l', 'loaded']],
    ['a failed recent pair is reported after the result shows; no history', { addRecent: async () => Promise.reject(new Error('db')) }, ['loading', 'show 3', 'loaded', 'error db', 'loaded']],
    ['a failed history entry is ignored', { addHistory: async () => Promise.reject(new Error('db')) }, ['loading', 'show 3', 'loaded', 'recent /l /r', 'loaded']],
  ])('%s', async (_name, overrides, want) => {
    const { runner, log } = harness(overrides)
    await runner.run('/l', '/r', [])
    expect(log).toEqual(want)
  })

  it('does nothing while a root is empty', async () => {
    const { runner, log } = harness()
    await runner.run('/l', '', [])
    expect(log).toEqual([])
  })

  it('drops the answer of a superseded run', async () => {
    let release!: (r: DirDiffResult) => void
    const slow = new Promise<DirDiffResult>((resolve) => (release = resolve))
    const replies = [slow, Promise.resolve(reply())]
    const { runner, log } = harness({ diffDirs: () => replies.shift()! })
    const first = runner.run('/l', '/r', ['old'])
    await runner.run('/l', '/r', ['new'])
    release({ ...reply(), counts: { ...counts, changed: 99 } })
    await first
    expect(log.filter((l) => l.startsWith('show'))).toEqual(['show 3'])
  })
})

describe('folder history text', () => {
  it('counts changed, added and removed entries', () => expect(historyResult(counts)).toBe('3 改 / 2 增 / 1 删'))
})

describe('splitIgnorePatterns', () => {
  it.each([
    ['', []],
    ['node_modules;*.o;.git', ['node_modules', '*.o', '.git']],
    [' build/** ; ; *.tmp ;', ['build/**', '*.tmp']],
    ['a b.txt', ['a b.txt']],
  ])('%j', (text, want) => expect(splitIgnorePatterns(text)).toEqual(want))
})
