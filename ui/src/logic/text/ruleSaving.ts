// Saving the current comparison options as a named rule set, the same from
// every view that offers it: a name that is empty once trimmed is refused
// with a toast and nothing is sent; a saved set is confirmed and the view's
// list reloaded; a failure is shown.
import { saveRuleSet } from '../../api/commands'
import { reportError, showToast } from '../../stores/toast'
import type { IgnoreOptions } from '../../api/types'
import { t } from '../../i18n'
import { ruleSetJson } from '../options'

// true when the set was saved. save is the command (replaced in tests).
export async function saveNamedRuleSet(
  name: string,
  options: IgnoreOptions | null,
  reload: () => Promise<unknown>,
  save: (name: string, optsJson: string) => Promise<unknown> = saveRuleSet,
): Promise<boolean> {
  const trimmed = name.trim()
  if (!trimmed) {
    showToast(t('enterRuleName'))
    return false
  }
  try {
    await save(trimmed, ruleSetJson(options))
    showToast(t('saved'))
    await reload()
    return true
  } catch (e) {
    reportError(e)
    return false
  }
}
