import { describe, expect, it } from 'vitest'
import { detectHost, takeToken } from './transport'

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

describe('takeToken', () => {
  it.each([
    ['first load: the address token, taken out of the address', '?token=ab12', null, { token: 'ab12', search: '' }],
    ['other parameters stay', '?a=1&token=ab12&b=2', null, { token: 'ab12', search: '?a=1&b=2' }],
    ['a reload: the token kept for the session, address unchanged', '', 'ab12', { token: 'ab12', search: null }],
    ['a new server run in the same tab: the address wins', '?token=cd34', 'ab12', { token: 'cd34', search: '' }],
    ['no token anywhere', '?a=1', null, { token: null, search: null }],
  ])('%s', (_name, search, kept, want) => {
    expect(takeToken(search, kept)).toEqual(want)
  })
})
