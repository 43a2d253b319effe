// Syntax colours for the text view: source files are coloured by their
// extension (the right file's, else the left's), line by line as rows are
// built; a pair too large is shown plain. The switch is remembered.
import { computed, ref, type Ref } from 'vue'
import type { DiffTextResult } from '../api/types'
import { colourAllowed, coloursWanted, languageFor, LineColours, wantColours } from '../logic/text/syntax'

export function useSyntaxColours(result: Ref<DiffTextResult | null>, paths: () => { left: string; right: string }) {
  const language = computed(() => languageFor(paths().right) ?? languageFor(paths().left))
  const colourable = computed(() => {
    const res = result.value
    return res !== null && language.value !== null && colourAllowed(res.left.line_count, res.right.line_count)
  })
  const on = ref(coloursWanted())
  // A new comparison or a change of the switch starts a new cache.
  const lineColours = computed(() => (colourable.value && on.value ? new LineColours(language.value!) : null))

  function toggle() {
    on.value = !on.value
    wantColours(on.value)
  }

  return { language, colourable, on, lineColours, toggle }
}
