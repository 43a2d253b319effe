import { describe, expect, it } from 'vitest'
import { textAction, type KeyPress, type KeyScope } from './textKeys'

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
})

describe('text view keys', () => {
  it.each<[string, KeyPress, KeyScope, boolean, string | null]>([
    ['Ctrl+F opens the search', press('f', { ctrlKey: true }), 'view', false, 'openSearch'],
    ['Cmd+F too', press('f', { metaKey: true }), 'view', false, 'openSearch'],
    ['Ctrl+F from a text field too', press('f', { ctrlKey: true }), 'view', true, 'openSearch'],
    ['Ctrl+Z undoes', press('z', { ctrlKey: true }), 'view', false, 'undo'],
    ['Ctrl+Shift+Z redoes (the key reads upper case)', press('Z', { ctrlKey: true, shiftKey: true }), 'view', false, 'redo'],
    ['Ctrl+Y redoes', press('y', { ctrlKey: true }), 'view', false, 'redo'],
    ['Ctrl+Z in a text field is the field’s own', press('z', { ctrlKey: true }), 'view', true, null],
    ['a plain letter is nothing', press('z'), 'view', false, null],
    ['Enter in the search field steps forward', press('Enter'), 'search', true, 'searchNext'],
    ['Shift+Enter steps back', press('Enter', { shiftKey: true }), 'search', true, 'searchPrev'],
    ['Escape closes it', press('Escape'), 'search', true, 'closeSearch'],
    ['Enter outside the field is nothing', press('Enter'), 'view', false, null],
  ])('%s', (_name, e, scope, inField, want) => {
    expect(textAction(e, scope, inField)).toBe(want)
  })
})
