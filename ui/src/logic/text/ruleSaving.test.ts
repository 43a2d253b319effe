import { describe, expect, it } from 'vitest'
import { toastMessage } from '../../stores/toast'
import { saveNamedRuleSet } from './ruleSaving'

describe('saveNamedRuleSet', () => {
  const options = { ignore_case: true }

  it.each([
    // name typed, what the command does, saved?, toast, names sent, reloaded?
    ['  ', 'ok', false, '请输入规则名称', [], false],
    [' mine ', 'ok', true, '已保存', ['mine'], true],
    ['mine', 'fails', false, 'database is locked', ['mine'], false],
  ] as const)('%j with a command that %s', async (name, outcome, saved, toast, sent, reloaded) => {
    const names: string[] = []
    const bodies: string[] = []
    let reloads = 0
    const save = async (n: string, optsJson: string) => {
      names.push(n)
      bodies.push(optsJson)
      if (outcome === 'fails') throw 'database is locked'
    }
    const result = await saveNamedRuleSet(name, options, async () => reloads++, save)
    expect(result).toBe(saved)
    expect(toastMessage.value).toBe(toast)
    expect(names).toEqual(sent)
    for (const body of bodies) expect(JSON.parse(body)).toEqual(options)
    expect(reloads > 0).toBe(reloaded)
  })
})
