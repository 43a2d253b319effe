import { describe, expect, it } from 'vitest'
import type { PathCheck } from '../api/types'
import { firstFolder, resolveTyped } from './picker'

describe('a typed path in the in-page picker', () => {
  it.each([
    ['a bare name is a file of the folder shown', 'sidelane-report.html', '/home/me', '/home/me/sidelane-report.html'],
    ['a relative path goes below it', 'out/r.html', '/home/me/', '/home/me/out/r.html'],
    ['an absolute path stays', '/tmp/r.html', '/home/me', '/tmp/r.html'],
    ['without a folder shown nothing is added', 'r.html', undefined, 'r.html'],
  ])('%s', (_name, typed, folder, want) => {
    expect(resolveTyped(typed, folder)).toBe(want)
  })
})

describe('the folder a picker starts in', () => {
  const kinds: Record<string, PathCheck['kind']> = { '/home/me': 'folder', '/home/me/a.txt': 'file', '/gone': 'missing' }
  const check = async (path: string): Promise<PathCheck> => ({ path: path.replace(/\/$/, ''), kind: kinds[path.replace(/\/$/, '')] ?? 'missing' })

  it.each([
    ['a folder, as the host spells it', ['/home/me/'], '/home/me'],
    ['a file is passed over for the next path', ['/home/me/a.txt', '/home/me'], '/home/me'],
    ['empty and missing paths are passed over', ['', '/gone', '/home/me'], '/home/me'],
    ['no folder among them: home', ['/gone', '/home/me/a.txt'], ''],
  ])('%s', async (_name, paths, want) => {
    expect(await firstFolder(paths, check)).toBe(want)
  })
})
