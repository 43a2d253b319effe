import { describe, expect, it } from 'vitest'
import { baseName, fileSize, fullTime, shortDate, shortTime } from './format'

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

describe('fileSize', () => {
  it.each([
    [0, '0B'],
    [512, '512B'],
    [1023, '1023B'],
    [1024, '1.0KB'],
    [12 * 1024, '12.0KB'],
    [1_048_575, '1024.0KB'],
    [1_048_576, '1.0MB'],
    [1.5 * 1_048_576, '1.5MB'],
    [5 * 1024 ** 3, '5120.0MB'],
  ])('%d bytes', (bytes, want) => expect(fileSize(bytes)).toBe(want))
})

describe('shortDate', () => {
  it.each([
    ['15 March 2024', new Date(2024, 2, 15, 23, 59).getTime(), '240315'],
    ['a year with a leading zero', new Date(2005, 0, 2).getTime(), '050102'],
    ['before 2000', new Date(1999, 11, 31).getTime(), '991231'],
    ['unknown time', 0, ''],
  ])('%s', (_name, ms, want) => expect(shortDate(ms)).toBe(want))
})
