// A toolbar that shows its captions while they fit and only its icons when
// they do not. The bar is measured with its captions each time its width or
// content changes; once it has given way to icons it takes the captions back
// only when they fit with some room to spare, so a width right at the edge
// does not flip it back and forth.
import { onBeforeUnmount, onMounted, type Ref } from 'vue'

// How much wider than the captions need the bar must be to show them again.
export const FIT_SLACK_PX = 24

// needed: the bar's width with captions; room: the width it has.
export function iconsOnly(wasIconsOnly: boolean, needed: number, room: number): boolean {
  return wasIconsOnly ? needed + FIT_SLACK_PX > room : needed > room
}

// A file name cut in the middle: the head gives way first (with an
// ellipsis), the tail with the extension stays.
export const NAME_TAIL = 8
export function nameParts(name: string): { head: string; tail: string } {
  const chars = Array.from(name)
  const tailLength = Math.min(NAME_TAIL, Math.floor(chars.length / 2))
  return { head: chars.slice(0, chars.length - tailLength).join(''), tail: chars.slice(chars.length - tailLength).join('') }
}

// The bar carries data-fit="full" or data-fit="icons" for its style rules;
// `captioned` is the part of it whose captions go (it must fit one row of the
// bar). `around` is an element whose size follows the room the bar has
// without depending on what the bar shows (the view around it): observing
// the bar itself would see its own height change with the captions.
export function useToolbarFit(
  bar: Ref<HTMLElement | null>,
  captioned: Ref<HTMLElement | null>,
  around: Ref<HTMLElement | null>,
): void {
  let compact = false
  let sized: ResizeObserver | undefined
  let changed: MutationObserver | undefined

  function measure() {
    const el = bar.value
    const part = captioned.value
    if (!el || !part) return
    el.dataset.fit = 'full'
    const style = getComputedStyle(el)
    const room = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight)
    compact = iconsOnly(compact, part.scrollWidth, room)
    el.dataset.fit = compact ? 'icons' : 'full'
  }

  onMounted(() => {
    measure()
    sized = new ResizeObserver(measure)
    if (around.value) sized.observe(around.value)
    changed = new MutationObserver(measure)
    if (bar.value) changed.observe(bar.value, { childList: true, subtree: true, characterData: true })
    void document.fonts?.ready.then(measure)
  })
  onBeforeUnmount(() => {
    sized?.disconnect()
    changed?.disconnect()
  })
}
