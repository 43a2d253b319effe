import { describe, expect, it } from 'vitest'
import { AppError, toAppError } from './errors'

describe('toAppError', () => {
  it.each<[string, unknown, string, string]>([
    ['back-end error record', { code: 'INTERNAL', message: '保存失败 /x: denied', feature: '' }, 'INTERNAL', '保存失败 /x: denied'],
    ['own code kept', { code: 'E42', message: 'm' }, 'E42', 'm'],
    ['empty code', { code: '', message: 'm' }, 'INTERNAL', 'm'],
    ['code without message: the value as text', { code: 'X' }, 'X', '{"code":"X"}'],
    ['non-text message', { code: 'X', message: 7 }, 'X', '7'],
    ['plain string from the shell', 'Command nope not found', 'INTERNAL', 'Command nope not found'],
    ['string holding an error record', '{"code":"C","message":"inner"}', 'C', 'inner'],
    ['string holding JSON without code', '{"message":"m"}', 'INTERNAL', '{"message":"m"}'],
    ['string holding a JSON array', '[1]', 'INTERNAL', '[1]'],
    ['object without code', { message: 'm' }, 'INTERNAL', '{"message":"m"}'],
    ['number', 12, 'INTERNAL', '12'],
    ['null', null, 'INTERNAL', 'null'],
    ['Error instance', new TypeError('Failed to fetch'), 'INTERNAL', 'Failed to fetch'],
  ])('%s', (_name, value, code, message) => {
    const err = toAppError(value)
    expect(err).toBeInstanceOf(AppError)
    expect({ code: err.code, message: err.message }).toEqual({ code, message })
  })
})

describe('the kind and parameters of a failure', () => {
  it.each<[string, unknown, string, Record<string, string | number>]>([
    ['a back-end record', { code: 'INTERNAL', message: 'm', feature: '', kind: 'binary_file', params: { path: '/a' } },
      'binary_file', { path: '/a' }],
    ['a record sent as text', '{"code":"INTERNAL","message":"m","kind":"not_found","params":{"side":"left"}}',
      'not_found', { side: 'left' }],
    ['only strings and numbers fill a text', { code: 'X', message: 'm', kind: 'k', params: { a: 'x', n: 3, o: {}, b: true } },
      'k', { a: 'x', n: 3 }],
    ['parameters that are not a record', { code: 'X', message: 'm', kind: 'k', params: ['a'] }, 'k', {}],
    ['a record of an older back end', { code: 'INTERNAL', message: 'm', feature: '' }, 'internal', {}],
    ['an empty kind', { code: 'X', message: 'm', kind: '' }, 'internal', {}],
    ['a plain string from the shell', 'Command nope not found', 'internal', {}],
    ['an Error', new TypeError('Failed to fetch'), 'internal', {}],
  ])('%s', (_name, value, kind, params) => {
    const err = toAppError(value)
    expect({ kind: err.kind, params: err.params }).toEqual({ kind, params })
  })
})
