import { describe, expect, it } from 'vitest'
import { detectHost } from './transport'

describe('detectHost', () => {
  it.each([
    [
      'desktop web view: custom scheme, no token',
      { protocol: 'sidelane:', origin: 'sidelane://localhost', search: '' },
      { mode: 'desktop', base: 'sidelane://localhost', token: null },
    ],
    [
      'browser: own origin and the token of the address',
      { protocol: 'http:', origin: 'http://127.0.0.1:4321', search: '?token=ab12' },
      { mode: 'serve', base: 'http://127.0.0.1:4321', token: 'ab12' },
    ],
    [
      'browser opened without a token',
      { protocol: 'http:', origin: 'http://127.0.0.1:4321', search: '' },
      { mode: 'serve', base: 'http://127.0.0.1:4321', token: null },
    ],
  ])('%s', (_name, loc, want) => {
    expect(detectHost(loc)).toEqual(want)
  })
})
