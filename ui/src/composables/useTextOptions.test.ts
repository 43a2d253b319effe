import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { lastUsedOptions, type ViewOptions } from '../logic/options'
import { openQuestion } from '../stores/workGuard'
import type { RunChoice } from './useComparisonRun'
import { useTextOptions } from './useTextOptions'

// Options whose runs are written down; `unsaved` decisions make a change ask.
function optionsWith(unsaved: number) {
  const runs: (RunChoice | undefined)[] = []
  const opts = useTextOptions((choice) => runs.push(choice), () => unsaved)
  return { opts, runs }
}

const box = (checked: boolean) => ({ checked })

// Lets a question come up and answers it.
async function answer(go: boolean) {
  await nextTick()
  openQuestion.value!.answer(go)
  await nextTick()
}

afterEach(() => openQuestion.value?.answer(false))

describe('useTextOptions', () => {
  it.each([
    ['nothing unsaved: switched and compared at once', 0, null, true],
    ['unsaved decisions, the user agrees', 2, true, true],
    ['unsaved decisions, the user declines: the box is unticked again', 2, false, false],
  ])('a switch: %s', async (_name, unsaved, go, switched) => {
    const { opts, runs } = optionsWith(unsaved)
    const ticked = box(true)
    opts.toggleSwitch('ignoreCase', ticked)
    if (go !== null) await answer(go)
    else await nextTick()
    expect(opts.options.ignoreCase).toBe(switched)
    expect(ticked.checked).toBe(switched)
    expect(runs.length).toBe(switched ? 1 : 0)
  })

  it('a pattern committed unchanged does not compare again', () => {
    const { opts, runs } = optionsWith(0)
    opts.commitPattern('ignoreLinePatterns')
    expect(runs).toEqual([])
  })

  it('a committed pattern compares at once and asks only before the answer shows', async () => {
    const { opts, runs } = optionsWith(1)
    opts.drafts.ignoreLinePatterns = '^#'
    opts.commitPattern('ignoreLinePatterns')
    expect(opts.options.ignoreLinePatterns).toBe('^#')
    expect(runs.length).toBe(1)
    const asked = runs[0]!.mayShow!()
    await answer(true)
    expect(await asked).toBe(true)
  })

  it('a declined pattern goes back in the options and in the field', () => {
    const { opts, runs } = optionsWith(1)
    opts.drafts.normalizePatterns = 'v\\d+'
    opts.commitPattern('normalizePatterns')
    runs[0]!.declined!()
    expect(opts.options.normalizePatterns).toBe('')
    expect(opts.drafts.normalizePatterns).toBe('')
  })

  it('a refused pattern goes back in the options, stays in the field, and is not remembered as last used', () => {
    const { opts, runs } = optionsWith(0)
    opts.drafts.ignoreLinePatterns = '('
    opts.commitPattern('ignoreLinePatterns')
    // The run sends and remembers what it compares with.
    expect(opts.forRun().ignore_line_patterns).toEqual(['('])
    runs[0]!.failed!()
    expect(opts.options.ignoreLinePatterns).toBe('')
    expect(opts.drafts.ignoreLinePatterns).toBe('(')
    expect(lastUsedOptions()?.ignore_line_patterns).toEqual([])
  })

  it('a rule set replaces every option and both fields', async () => {
    const { opts, runs } = optionsWith(0)
    const chosen: ViewOptions = {
      ignoreCase: true,
      ignoreWsChange: false,
      ignoreAllWhitespace: true,
      ignoreLinePatterns: '^log:',
      normalizePatterns: '\\d+',
    }
    opts.drafts.ignoreLinePatterns = 'typed, not committed'
    opts.applyAll(chosen)
    await nextTick()
    expect({ ...opts.options }).toEqual(chosen)
    expect({ ...opts.drafts }).toEqual({ ignoreLinePatterns: '^log:', normalizePatterns: '\\d+' })
    expect(runs.length).toBe(1)
  })
})
