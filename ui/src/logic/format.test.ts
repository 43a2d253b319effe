import { describe, expect, it } from 'vitest'
import { baseName, fullTime, shortTime } from './format'

describe('times', () => {
  const ts = new Date(2024, 2, 7, 9, 5, 59).getTime() / 1000 // local time
  it('short form has no leading zeros in month and day', () => expect(shortTime(ts)).toBe('3/7 09:05'))
  it('full form adds the year', () => expect(fullTime(ts)).toBe('2024/3/7 09:05'))
  it('two-digit fields stay', () => expect(shortTime(new Date(2024, 11, 25, 23, 59).getTime() / 1000)).toBe('12/25 23:59'))
})

describe('baseName', () => {
  it.each([
    ['/home/u/a.txt', 'a.txt'],
    ['C:\\work\\b.txt', 'b.txt'],
    ['mixed/dir\\c.txt', 'c.txt'],
    ['plain', 'plain'],
  ])('%s', (p, want) => expect(baseName(p)).toBe(want))
})
