import { ref } from 'vue'
import { textOf } from './errors'

// How long a message stays; a newer one replaces it at once and restarts this.
export const TOAST_MS = 2600

export const toastMessage = ref('')
let hideTimer: ReturnType<typeof setTimeout> | undefined

export function showToast(text: string): void {
  toastMessage.value = text
  if (hideTimer !== undefined) clearTimeout(hideTimer)
  hideTimer = setTimeout(() => {
    toastMessage.value = ''
    hideTimer = undefined
  }, TOAST_MS)
}

// Shows a failure's message: an AppError's or Error's message, any other
// value's text form.
export function reportError(failure: unknown): void {
  if (failure instanceof Error) return showToast(failure.message)
  if (typeof failure === 'object' && failure !== null && typeof (failure as { message?: unknown }).message === 'string')
    return showToast((failure as { message: string }).message)
  showToast(textOf(failure))
}
