// Every view in both themes checked with axe-core: no violation of impact
// "serious" or "critical".
import fs from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { openSession, type Session } from './support/session'
import { compareFromHome, openFromLaunch } from './support/ui'

const here = path.dirname(fileURLToPath(import.meta.url))
const AXE_SOURCE = fs.readFileSync(path.resolve(here, '../ui/node_modules/axe-core/axe.min.js'), 'utf8')

const lines = (...l: string[]) => l.map((x) => `${x}\n`).join('')

let session: Session
beforeAll(async () => {
  session = await openSession({
    'left.txt': lines('a', 'b', 'c'),
    'right.txt': lines('a', 'B', 'c', 'd'),
    'base.txt': lines('x', 'm'),
    'mine.txt': lines('x L', 'm'),
    'theirs.txt': lines('x R', 'm'),
    // syntax colours over row colours and inline changes of every kind
    'left.cpp': lines('int a = 1; // one', 'const char* s = "left";', 'gone();', 'return a;'),
    'right.cpp': lines('int a = 2; // two', 'const char* s = "right";', 'return a;', 'added(3);'),
  })
  for (const side of ['L', 'R']) {
    fs.mkdirSync(session.file(side), { recursive: true })
    fs.writeFileSync(session.file(`${side}/a.txt`), side)
    fs.writeFileSync(session.file(`${side}/only-${side}.txt`), side)
    // a folder holding a difference, with its own mark and colour
    fs.mkdirSync(session.file(`${side}/sub`))
    fs.writeFileSync(session.file(`${side}/sub/x.txt`), side)
  }
  // byte regions in the hex view
  fs.writeFileSync(session.file('left.png'), Buffer.from([0, 1, 2, 3, 65, 66, 67, 0, 9]))
  fs.writeFileSync(session.file('right.png'), Buffer.from([0, 1, 2, 4, 65, 66, 67, 0]))
})
afterAll(() => session?.close())

const page = () => session.page

interface Finding {
  id: string
  impact: string
  help: string
  targets: string[]
}

// Runs axe-core on the page as it is (injected through the debugging
// protocol, which the page's script policy does not govern).
async function seriousFindings(): Promise<Finding[]> {
  await page().evaluate(AXE_SOURCE)
  const found = await page().evaluate(async () => {
    const axe = (window as unknown as { axe: { run(c: Document): Promise<{ violations: unknown[] }> } }).axe
    const result = await axe.run(document)
    return result.violations as {
      id: string
      impact: string
      help: string
      nodes: { target: string[]; any: { message: string }[] }[]
    }[]
  })
  return found
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => ({ id: v.id, impact: v.impact, help: v.help, targets: v.nodes.slice(0, 8).map((n) => `${n.target.join(' ')}: ${n.any[0]?.message ?? ''}`) }))
}

const VIEWS: { name: string; open: () => Promise<void> }[] = [
  {
    name: 'home',
    open: async () => {
      const home = page().locator('[data-action="home"]')
      if (await home.count()) await home.click()
      await page().locator('.home').waitFor()
    },
  },
  {
    name: 'text',
    open: async () => {
      await openFromLaunch(page(), 'text', session.file('left.txt'), session.file('right.txt'))
      await page().locator('[data-nav="position"]').waitFor()
    },
  },
  {
    name: 'coloured text',
    open: async () => {
      await openFromLaunch(page(), 'text', session.file('left.cpp'), session.file('right.cpp'))
      await page().locator('.diff-row .syn-keyword').first().waitFor()
    },
  },
  {
    name: 'three',
    open: async () => {
      await page().evaluate(
        (paths) => (window as unknown as { sidelaneOpen(r: unknown): void }).sidelaneOpen({ kind: 'three', paths }),
        [session.file('base.txt'), session.file('mine.txt'), session.file('theirs.txt')],
      )
      await page().locator('[data-chip="conflicts"]').waitFor()
    },
  },
  {
    name: 'dir',
    open: async () => {
      await openFromLaunch(page(), 'dir', session.file('L'), session.file('R'))
      await page().locator('[data-chip="changed"]').waitFor()
    },
  },
  {
    name: 'big',
    open: async () => {
      await compareFromHome(page(), session.file('left.txt'), session.file('right.txt'))
      await page().locator('.big-card').first().waitFor()
    },
  },
  {
    name: 'binary',
    open: async () => {
      await compareFromHome(page(), session.file('left.png'), session.file('right.png'))
      await page().locator('[data-hex-row]').first().waitFor()
    },
  },
  {
    name: 'batch',
    open: async () => {
      await page().locator('.app-brand').click()
      await page().getByRole('button', { name: '批量报表' }).click()
      await page().locator('[data-action="add-pair"]').first().click()
      await page().locator('[data-pair="1"]').waitFor()
    },
  },
  {
    name: 'settings',
    open: async () => {
      await page().getByRole('button', { name: /^(设置|Settings)$/ }).click()
      await page().locator('.settings').waitFor()
    },
  },
  {
    name: 'help overlay',
    open: async () => {
      await page().keyboard.press('F1')
      await page().locator('[data-key-help]').waitFor()
    },
  },
]

describe('accessibility', () => {
  for (const theme of ['dark', 'light']) {
    for (const view of VIEWS) {
      test(`${view.name} in the ${theme} theme`, async () => {
        if (await page().locator('[data-key-help]').count()) await page().keyboard.press('Escape')
        await view.open()
        await page().evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme)
        expect(await seriousFindings()).toEqual([])
      })
    }
  }
})
