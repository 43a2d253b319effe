// The text view's comparison options: the three switches, the two pattern
// fields (typed into drafts, committed on Enter or leaving the field) and a
// rule set applied as a whole. A change compares again, which drops the
// decisions, so the user is asked first while any is unsaved.
import { reactive } from 'vue'
import type { IgnoreOptions } from '../api/types'
import type { RunChoice } from './useComparisonRun'
import { initialOptions, rememberOptions, toIgnoreOptions, type ViewOptions } from '../logic/options'
import { mayDiscard } from '../stores/workGuard'

export type OptionSwitch = 'ignoreCase' | 'ignoreWsChange' | 'ignoreAllWhitespace'
export type PatternField = 'ignoreLinePatterns' | 'normalizePatterns'

export function useTextOptions(run: (choice?: RunChoice) => unknown, unsaved: () => number) {
  const options = reactive<ViewOptions>(initialOptions())
  // The pattern fields as typed; they reach `options` when committed.
  const drafts = reactive({ ignoreLinePatterns: options.ignoreLinePatterns, normalizePatterns: options.normalizePatterns })

  const ignoreOptions = (): Required<IgnoreOptions> => toIgnoreOptions(options)

  // The options a run sends, remembered as the last used.
  function forRun(): Required<IgnoreOptions> {
    const ignore = ignoreOptions()
    rememberOptions(ignore)
    return ignore
  }

  // A declined change is undone.
  async function rerunAfter(change: () => void, undoChange: () => void) {
    if (!(await mayDiscard('rerun', unsaved()))) {
      undoChange()
      return
    }
    change()
    void run()
  }

  // `box` is the switch's check box, ticked or unticked by the click.
  function toggleSwitch(name: OptionSwitch, box: { checked: boolean }) {
    const on = box.checked
    void rerunAfter(
      () => (options[name] = on),
      () => (box.checked = !on),
    )
  }

  // A typed pattern may not compile: the comparison runs first, and only a
  // result that would replace unsaved decisions asks. A pattern the back end
  // refuses leaves the result, the decisions and the typed text as they were
  // (committing the text again tries it again).
  function commitPattern(field: PatternField) {
    if (options[field] === drafts[field]) return
    const before = options[field]
    options[field] = drafts[field]
    void run({
      mayShow: () => mayDiscard('rerun', unsaved()),
      declined: () => {
        options[field] = before
        drafts[field] = before
      },
      failed: () => {
        options[field] = before
        rememberOptions(toIgnoreOptions(options))
      },
    })
  }

  // A rule set replaces every option, the typed patterns included.
  function applyAll(chosen: ViewOptions) {
    void rerunAfter(
      () => {
        Object.assign(options, chosen)
        drafts.ignoreLinePatterns = options.ignoreLinePatterns
        drafts.normalizePatterns = options.normalizePatterns
      },
      () => {},
    )
  }

  // Comparing again as the options stand.
  const compareAgain = () => rerunAfter(() => {}, () => {})

  return { options, drafts, ignoreOptions, forRun, toggleSwitch, commitPattern, applyAll, compareAgain }
}
