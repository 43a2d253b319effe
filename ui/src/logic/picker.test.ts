import { describe, expect, it } from 'vitest'
import { resolveTyped } from './picker'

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
