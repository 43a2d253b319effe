import { ref, shallowRef } from 'vue'
import { errorText } from '../i18n/errorText'

// How long a message stays; a newer one replaces it at once and restarts this.
export const TOAST_MS = 2600
// A message that offers an action stays longer: it has to be read and the
// button reached.
export const ACTION_TOAST_MS = 8000

// A button on the toast: its caption and what pressing it does.
export interface ToastAction {
  caption: string
  run: () => void
}

export const toastMessage = ref('')
export const toastAction = shallowRef<ToastAction | null>(null)
let hideTimer: ReturnType<typeof setTimeout> | undefined

function hideToast(): void {
  if (hideTimer !== undefined) clearTimeout(hideTimer)
  hideTimer = undefined
  toastMessage.value = ''
  toastAction.value = null
}

export function showToast(text: string, action?: ToastAction): void {
  toastMessage.value = text
  toastAction.value = action ?? null
  if (hideTimer !== undefined) clearTimeout(hideTimer)
  hideTimer = setTimeout(hideToast, action ? ACTION_TOAST_MS : TOAST_MS)
}

// The toast's button: the message goes, the action runs.
export function runToastAction(): void {
  const action = toastAction.value
  hideToast()
  action?.run()
}

// Shows a failure in the user's language (errorText), with an action when
// the caller offers one.
export function reportError(failure: unknown, action?: ToastAction): void {
  showToast(errorText(failure), action)
}
