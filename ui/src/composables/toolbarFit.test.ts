import { describe, expect, it } from 'vitest'
import { FIT_SLACK_PX, iconsOnly, nameParts } from './toolbarFit'

describe('iconsOnly', () => {
  it.each([
    ['captions that fit stay', false, 500, 500, false],
    ['captions one pixel too wide give way', false, 501, 500, true],
    ['icons stay while the captions would only just fit', true, 500, 500 + FIT_SLACK_PX - 1, true],
    ['icons give way once the captions fit with room to spare', true, 500, 500 + FIT_SLACK_PX, false],
  ])('%s', (_name, was, needed, room, want) => {
    expect(iconsOnly(was, needed, room)).toBe(want)
  })
})

describe('nameParts', () => {
  it.each([
    ['quarterly-report-2026.txt', 'quarterly-report-', '2026.txt'],
    ['a.txt', 'a.t', 'xt'],
    ['x', 'x', ''],
    ['', '', ''],
    // characters beyond the BMP are never split
    ['报表😀😀😀😀.md', '报表😀😀😀', '😀.md'],
  ])('%s', (name, head, tail) => {
    expect(nameParts(name)).toEqual({ head, tail })
    expect(head + tail).toBe(name)
  })
})
