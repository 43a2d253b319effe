// Binds a view (or the shell, or an overlay) to the shared key table: while
// it is mounted and enabled, the actions it handles answer their keys.
//
//   useKeys('text', { nextChange: () => goToHunk(current.value + 1), save })
import { onBeforeUnmount, onMounted } from 'vue'
import { KeyLayers, RANK_VIEW, type KeyHandlers, type KeyScope } from '../logic/keymap'

const layers = new KeyLayers()
let listening = false

const TEXT_INPUT_TYPES: ReadonlySet<string> = new Set([
  'text', 'search', 'url', 'email', 'password', 'number', 'tel', '',
])

// Typing goes to the field: a text input, a text area, a list box or an
// editable region.
export function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false
  if (target.isContentEditable || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement)
    return true
  return target instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(target.type)
}

// A focused button, link or check box does its own thing with Enter.
function ownsEnter(target: EventTarget | null): boolean {
  return (
    target instanceof HTMLButtonElement ||
    target instanceof HTMLAnchorElement ||
    (target instanceof HTMLInputElement && !TEXT_INPUT_TYPES.has(target.type))
  )
}

function onKeyDown(event: KeyboardEvent) {
  if (event.defaultPrevented || event.isComposing) return
  if (event.key === 'Enter' && ownsEnter(event.target)) return
  if (layers.dispatch(event, isTextField(event.target))) event.preventDefault()
}

export interface KeyOptions {
  rank?: number
  modal?: boolean
  // Whether the layer answers now (a view kept behind another does not).
  enabled?: () => boolean
}

export function useKeys(scope: KeyScope | null, handlers: KeyHandlers, options: KeyOptions = {}) {
  let remove: (() => void) | null = null
  onMounted(() => {
    if (!listening) {
      window.addEventListener('keydown', onKeyDown)
      listening = true
    }
    remove = layers.add({
      scope,
      rank: options.rank ?? RANK_VIEW,
      modal: options.modal,
      enabled: options.enabled ?? (() => true),
      handlers,
    })
  })
  onBeforeUnmount(() => remove?.())
}
