import { ref, shallowRef } from 'vue'
import { textOf } from '../api/errors'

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

// The text a failure is shown with: an AppError's or Error's message, any
// other value's text form.
export function failureMessage(failure: unknown): string {
  if (failure instanceof Error) return failure.message
  if (typeof failure === 'object' && failure !== null && typeof (failure as { message?: unknown }).message === 'string')
    return (failure as { message: string }).message
  return textOf(failure)
}

// Shows a failure's message, with an action when the caller offers one.
export function reportError(failure: unknown, action?: ToastAction): void {
  showToast(failureMessage(failure), action)
}
