import { afterEach, describe, expect, it, vi } from 'vitest'
import { holdWork, openQuestion, pendingWork, requestClose } from './workGuard'

const flush = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('requestClose', () => {
  let release = () => {}
  afterEach(() => {
    openQuestion.value?.answer(false)
    release()
  })

  it('lets the window close at once when nothing would be lost', () => {
    const close = vi.fn(async () => null)
    expect(requestClose(close, () => {})).toBe(false)
    expect(openQuestion.value).toBeNull()
    expect(close).not.toHaveBeenCalled()
  })

  it('asks first, and on cancel keeps the window and the work', async () => {
    release = holdWork(() => 2)
    const close = vi.fn(async () => null)
    expect(requestClose(close, () => {})).toBe(true)
    expect(openQuestion.value?.message).toContain('2')
    openQuestion.value?.answer(false)
    await flush()
    expect(close).not.toHaveBeenCalled()
    expect(pendingWork()).toBe(2)
  })

  it('on yes closes and lets the work go, so the page unloads without asking again', async () => {
    release = holdWork(() => 2)
    const close = vi.fn(async () => null)
    requestClose(close, () => {})
    openQuestion.value?.answer(true)
    await flush()
    expect(close).toHaveBeenCalledOnce()
    expect(pendingWork()).toBe(0)
  })

  it('holds the work again when the close fails', async () => {
    release = holdWork(() => 2)
    const failures: unknown[] = []
    requestClose(
      async () => Promise.reject(new Error('gone')),
      (f) => failures.push(f),
    )
    openQuestion.value?.answer(true)
    await flush()
    expect(failures).toHaveLength(1)
    expect(pendingWork()).toBe(2)
  })
})
