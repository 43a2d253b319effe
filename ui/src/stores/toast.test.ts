import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { AppError } from '../api/errors'
import { ACTION_TOAST_MS, TOAST_MS, reportError, runToastAction, showToast, toastAction, toastMessage } from './toast'

describe('toast', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('a newer message replaces the older at once and stays a full period', () => {
    showToast('first')
    vi.advanceTimersByTime(2000)
    showToast('second')
    expect(toastMessage.value).toBe('second')
    vi.advanceTimersByTime(TOAST_MS - 1)
    expect(toastMessage.value).toBe('second')
    vi.advanceTimersByTime(1)
    expect(toastMessage.value).toBe('')
  })

  it.each<[string, unknown, string]>([
    ['AppError', new AppError('INTERNAL', '无法读取 a.txt：denied'), '无法读取 a.txt：denied'],
    ['plain object with message', { message: 'm' }, 'm'],
    ['string', 'plain', 'plain'],
    ['other value', { a: 1 }, '{"a":1}'],
  ])('reportError shows the message of %s', (_name, failure, shown) => {
    reportError(failure)
    expect(toastMessage.value).toBe(shown)
  })

  it('an action stays longer, runs once when pressed and hides the toast', () => {
    const run = vi.fn()
    reportError(new AppError('INTERNAL', 'binary'), { caption: 'open', run })
    vi.advanceTimersByTime(TOAST_MS)
    expect(toastAction.value?.caption).toBe('open')
    runToastAction()
    expect(run).toHaveBeenCalledTimes(1)
    expect(toastMessage.value).toBe('')
    expect(toastAction.value).toBeNull()
  })

  it('a later message without an action drops the earlier action', () => {
    showToast('with', { caption: 'go', run: () => {} })
    showToast('plain')
    expect(toastAction.value).toBeNull()
    vi.advanceTimersByTime(TOAST_MS)
    expect(toastMessage.value).toBe('')
    showToast('again', { caption: 'go', run: () => {} })
    vi.advanceTimersByTime(ACTION_TOAST_MS)
    expect(toastAction.value).toBeNull()
  })
})
