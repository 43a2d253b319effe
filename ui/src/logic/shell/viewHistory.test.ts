import { describe, expect, it } from 'vitest'
import { ViewHistory, type HistoryLike } from './viewHistory'

// A browser history: a list of entries and a position; go() answers with the
// popstate the browser would raise.
class FakeHistory implements HistoryLike {
  entries: unknown[] = [null]
  at = 0
  onPop: (state: unknown) => Promise<void> = async () => {}
  get state() {
    return this.entries[this.at]
  }
  pushState(data: unknown) {
    this.entries = [...this.entries.slice(0, this.at + 1), data]
    this.at += 1
  }
  replaceState(data: unknown) {
    this.entries[this.at] = data
  }
  go(delta: number) {
    this.at = Math.max(0, Math.min(this.entries.length - 1, this.at + delta))
    void this.onPop(this.state)
  }
  async back() {
    this.at -= 1
    await this.onPop(this.state)
  }
  async forward() {
    this.at += 1
    await this.onPop(this.state)
  }
}

function setup(leave: () => boolean = () => true) {
  const browser = new FakeHistory()
  const shown: string[] = []
  let asked = 0
  const views = new ViewHistory<string>(
    browser,
    (s) => shown.push(s),
    async () => {
      asked += 1
      return leave()
    },
  )
  browser.onPop = (state) => views.popped(state)
  views.start('home')
  return { browser, views, shown, asked: () => asked }
}

describe('views in the browser history', () => {
  it('Back and Forward restore the recorded views in order', async () => {
    const { browser, views, shown } = setup()
    views.record('text')
    views.record('settings')
    await browser.back()
    await browser.back()
    await browser.forward()
    expect(shown).toEqual(['text', 'home', 'text'])
    expect(browser.at).toBe(1)
  })

  it('a new move after Back drops the entries ahead', async () => {
    const { browser, views } = setup()
    views.record('text')
    await browser.back()
    views.record('dir')
    expect(browser.entries.length).toBe(2)
  })

  it('a declined Back returns to the entry shown without restoring anything', async () => {
    const { browser, views, shown, asked } = setup(() => false)
    views.record('text')
    await browser.back()
    await Promise.resolve()
    expect(browser.at).toBe(1)
    expect(shown).toEqual([])
    expect(asked()).toBe(1) // the step back itself asks nothing
  })

  it('ignores entries the page did not make', async () => {
    const { views, shown } = setup()
    await views.popped(null)
    await views.popped({ other: 1 })
    expect(shown).toEqual([])
  })
})
