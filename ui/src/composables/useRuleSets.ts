// The rules library as the text view's options panel offers it: the saved
// sets (loaded each time the panel opens), the name a new set is saved
// under, and the options of a chosen set.
import { ref, watch, type Ref } from 'vue'
import { listRuleSets } from '../api/commands'
import type { IgnoreOptions, RuleSet } from '../api/types'
import { optionsFromRuleSet, type ViewOptions } from '../logic/options'
import { saveNamedRuleSet } from '../logic/text/ruleSaving'
import { reportError } from '../stores/toast'

export function useRuleSets(panelOpen: Ref<boolean>) {
  const sets = ref<readonly RuleSet[]>([])
  // Kept while the panel is closed and opened again.
  const name = ref('')

  async function load() {
    try {
      sets.value = await listRuleSets()
    } catch (e) {
      reportError(e)
    }
  }

  watch(panelOpen, (open) => {
    if (open) void load()
  })

  // The options a listed set holds; null (reported) when it is not listed
  // or its stored options cannot be read.
  function optionsOf(id: string): ViewOptions | null {
    const set = sets.value.find((s) => String(s.id) === id)
    if (!set) return null
    try {
      return optionsFromRuleSet(set.opts_json)
    } catch (e) {
      reportError(e)
      return null
    }
  }

  async function saveCurrent(options: IgnoreOptions) {
    await saveNamedRuleSet(name.value, options, load)
  }

  return { sets, name, optionsOf, saveCurrent }
}
