// The wire contract: real answers of the back end fed through the reply types
// the interface reads them with (commands.ts and types.ts). The answers are
// the golden replies of the command tests (tests/data) and one reply of every
// command from the real program, `sidelane serve` (SIDELANE_BINARY, else
// build/src/sidelane), asked over HTTP exactly as the interface asks it.
// A field renamed, missing, of another type, or not declared by the type
// fails here, on whichever side it changed.
import fs from 'node:fs'
import http from 'node:http'
import os from 'node:os'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, test } from 'vitest'
import { binary, repoRoot, startServe, type Served } from '../../../../e2e/support/serve'
import type { CommandName, Commands } from '../commands'
import type { RuleSet } from '../types'
import { declaredCommands, disagreements, type Sample } from './typeCheck'

// The files and folders the commands of the table are run on.
class Fixture {
  readonly replies: Partial<Record<string, unknown>> = {}
  constructor(readonly root: string) {}
  at(...parts: string[]): string {
    return path.join(this.root, ...parts)
  }
}

const numberedLines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i}\n`).join('')

const FILES: Record<string, string | Buffer> = {
  'a.txt': 'one\ntwo\nthree\n',
  'trash-me.txt': 'to the trash\n',
  'b.txt': 'one\n2wo\nthree\nfour\n',
  // a conflict, then a line all three keep
  'base.txt': 'start\nkeep\n',
  'left.txt': 'left\nkeep\n',
  'right.txt': 'right\nkeep\n',
  // Equal stretches are reported only as whole blocks (64 KiB of bytes,
  // about 4 MiB of lines): large enough fixtures that the lists of them are
  // not empty, so their elements are checked too.
  'x.bin': Buffer.concat([Buffer.alloc(65536), Buffer.from([1, 2, 3])]),
  'y.bin': Buffer.concat([Buffer.alloc(65536), Buffer.from([1, 9, 3, 4])]),
  'big-a.txt': numberedLines(500_000) + 'two\n',
  'big-b.txt': numberedLines(500_000) + '2wo\nfour\n',
  // old → new: one of each folder status, "kind" a file on one side and a folder on the other
  'old/same.txt': 'same\n',
  'old/changed.txt': 'before\n',
  'old/gone.txt': 'gone\n',
  'old/kind': 'file\n',
  'new/same.txt': 'same\n',
  'new/changed.txt': 'after, longer\n',
  'new/added.txt': 'added\n',
  'new/kind/inner.txt': 'inside\n',
}

// How each command the interface calls gets a real reply: its arguments on
// the fixture, in this order (later ones may use earlier replies), or why
// only the desktop program can answer it (its native dialogs and window).
type Entry<K extends CommandName> =
  | { readonly args: (f: Fixture) => Commands[K]['args'] }
  | { readonly desktopOnly: string }

const contract: { readonly [K in CommandName]: Entry<K> } = {
  diff_text: { args: (f) => ({ args: { left_path: f.at('a.txt'), right_path: f.at('b.txt') } }) },
  diff_texts: {
    args: (f) => ({
      args: { left: { path: f.at('a.txt') }, right: { text: 'one\n2wo\nthree\nfour\n', name: 'b' }, pair_similar_lines: true },
    }),
  },
  make_patch: { args: (f) => ({ args: { left: { path: f.at('a.txt') }, right: { path: f.at('b.txt') } } }) },
  diff_dirs: { args: (f) => ({ args: { left_path: f.at('old'), right_path: f.at('new') } }) },
  diff_big: { args: (f) => ({ args: { left_path: f.at('big-a.txt'), right_path: f.at('big-b.txt') } }) },
  diff_binary: { args: (f) => ({ leftPath: f.at('x.bin'), rightPath: f.at('y.bin') }) },
  fetch_range: { args: (f) => ({ args: { path: f.at('b.txt'), start_line: 1, count: 2 } }) },
  fetch_bytes: { args: (f) => ({ args: { path: f.at('x.bin'), offset: 2, length: 4 } }) },
  batch_report: {
    args: (f) => ({ args: { pairs: [[f.at('old'), f.at('new')]], output_path: f.at('report.html') } }),
  },
  copy_entries: {
    args: (f) => ({
      args: { from_root: f.at('new'), to_root: f.at('copies'), entries: [{ rel_path: 'kind' }, { rel_path: 'gone' }] },
    }),
  },
  // Into the server's own stand-in trash (its XDG_DATA_HOME); a missing entry too, for the failure record.
  trash_entries: { args: (f) => ({ args: { root: f.root, entries: ['trash-me.txt', 'no-such-file'] } }) },
  save_merged: {
    args: (f) => ({
      args: { path: f.at('merged.txt'), lines: ['merged'], encoding: 'UTF-8', had_bom: false, eol: 'LF' },
    }),
  },
  merge_three: {
    args: (f) => ({
      args: { base_path: f.at('base.txt'), left_path: f.at('left.txt'), right_path: f.at('right.txt') },
    }),
  },
  probe_text: { args: (f) => ({ path: f.at('a.txt') }) },
  looks_binary: { args: (f) => ({ path: f.at('x.bin') }) },
  get_config: { args: () => ({}) },
  save_general: { args: () => ({ theme: 'dark', locale: 'en', autoStart: false }) },
  add_recent: { args: (f) => ({ left: f.at('a.txt'), right: f.at('b.txt') }) },
  startup_notices: { args: () => ({}) },
  save_rule_set: { args: () => ({ name: 'rules', optsJson: '{"ignore_case":true}' }) },
  list_rule_sets: { args: () => ({}) },
  delete_rule_set: { args: (f) => ({ id: (f.replies.save_rule_set as RuleSet).id }) },
  add_history: { args: (f) => ({ kind: 'text', left: f.at('a.txt'), right: f.at('b.txt'), result: '{}' }) },
  list_history: { args: () => ({ limit: 10 }) },
  pick_file: { desktopOnly: 'a native file chooser' },
  pick_folder: { desktopOnly: 'a native folder chooser' },
  'plugin:dialog|save': { desktopOnly: 'a native save dialog' },
  is_portable: { args: () => ({}) },
  // The opener is a stand-in on the server's PATH.
  open_path: { args: (f) => ({ path: f.at('a.txt') }) },
  task_progress: { args: () => ({ task_id: 'no-such-run' }) },
  cancel_task: { args: () => ({ task_id: 'no-such-run' }) },
  list_folder: { args: (f) => ({ path: f.at('new') }) },
  path_kind: { args: (f) => ({ path: f.at('a.txt') }) },
  launch_outcome: { desktopOnly: 'the desktop launch that waits for its view' },
  close_window: { desktopOnly: 'the desktop window' },
}

// Commands the back end registers that the interface never calls (the
// desktop host uses them), with the type of their reply.
const backEndOnly: Record<string, { readonly type: string; readonly args: object }> = {
  save_window_state: { type: 'null', args: { width: 800, height: 600, maximized: false } },
}

// Failures as the interface receives them, each kind of value once: an error
// record, and a plain message for refused arguments.
const failures: readonly { readonly command: string; readonly args: (f: Fixture) => object }[] = [
  { command: 'diff_text', args: (f) => ({ args: { left_path: f.at('x.bin'), right_path: f.at('a.txt') } }) },
  {
    command: 'merge_three',
    args: (f) => ({ args: { base_path: f.at('none'), left_path: f.at('a.txt'), right_path: f.at('b.txt') } }),
  },
  { command: 'diff_text', args: (f) => ({ args: { left_path: f.at('a.txt') } }) },
]

// Folders of tests/data holding golden replies, and the command they are replies of.
const goldenFolders: Record<string, CommandName> = { diff_text: 'diff_text', merge: 'merge_three' }
const dataDir = path.join(repoRoot, 'tests/data')

function goldenSamples(folder: string, command: CommandName): Sample[] {
  return fs.readdirSync(path.join(dataDir, folder)).map((name) => {
    const dir = path.join(dataDir, folder, name)
    const exitFile = path.join(dir, 'expected.exit')
    const exit = fs.existsSync(exitFile) ? fs.readFileSync(exitFile, 'utf8').trim() : '0'
    return {
      label: `tests/data/${folder}/${name}`,
      type: exit === '0' ? `Commands['${command}']['reply']` : 'Wire.CommandFailure',
      value: JSON.parse(fs.readFileSync(path.join(dir, 'expected.out'), 'utf8')),
    }
  })
}

// The names the back end registers: constants passed to the dispatcher's add
// (or to a helper that adds one) in the C++ sources, each constant read from
// its own file or a header beside it.
function registeredCommands(): string[] {
  const src = path.join(repoRoot, 'src')
  const files = fs
    .readdirSync(src, { recursive: true, encoding: 'utf8' })
    .filter((f) => /\.(cpp|h)$/.test(f))
    .map((f) => ({ dir: path.dirname(f), text: fs.readFileSync(path.join(src, f), 'utf8') }))
  const constantsIn = (text: string) =>
    new Map([...text.matchAll(/std::string_view ([A-Z_]+) = "([^"]+)"/g)].map((m) => [m[1] ?? '', m[2] ?? '']))
  return files
    .filter((file) => file.text.includes('dispatcher.add('))
    .flatMap((file) => {
      const own = constantsIn(file.text)
      const beside = constantsIn(files.filter((f) => f.dir === file.dir).map((f) => f.text).join('\n'))
      return [...file.text.matchAll(/(?:\.add\(\{std::string\(|\b(?:add|row)\()([A-Z_]+)[),]/g)].map((m) => {
        const name = m[1] ?? ''
        return own.get(name) ?? beside.get(name) ?? `unresolved constant ${name}`
      })
    })
}

let fixture: Fixture
let served: Served

// One connection a request: the server closes a kept-alive connection after
// a few idle seconds, which the checks between requests can take, and a
// request sent just then would be lost.
function post(command: string, args: object): Promise<{ ok: boolean; value: unknown }> {
  const body = JSON.stringify(args)
  return new Promise((resolve, reject) => {
    const request = http.request(
      `${served.origin}/ipc/${encodeURIComponent(command)}`,
      {
        method: 'POST',
        agent: false,
        headers: {
          'Content-Type': 'application/json',
          'Content-Length': Buffer.byteLength(body),
          'X-Sidelane-Token': served.token,
        },
      },
      (response) => {
        let text = ''
        response.setEncoding('utf8')
        response.on('data', (chunk: string) => (text += chunk))
        response.on('end', () => resolve({ ok: response.statusCode === 200, value: JSON.parse(text) }))
        response.on('error', reject)
      },
    )
    request.on('error', reject)
    request.end(body)
  })
}

beforeAll(async () => {
  if (!fs.existsSync(binary)) throw new Error(`no program at ${binary}: build it first (scripts/build.sh)`)
  fixture = new Fixture(fs.mkdtempSync(path.join(os.tmpdir(), 'sidelane-contract-')))
  for (const [rel, content] of Object.entries(FILES)) {
    fs.mkdirSync(path.dirname(fixture.at(rel)), { recursive: true })
    fs.writeFileSync(fixture.at(rel), content)
  }
  // A damaged config.json, so that startup_notices has a notice to tell.
  fs.mkdirSync(fixture.at('config', 'sidelane'), { recursive: true })
  fs.writeFileSync(fixture.at('config', 'sidelane', 'config.json'), '{')
  fs.mkdirSync(fixture.at('bin'))
  fs.writeFileSync(fixture.at('bin', 'xdg-open'), '#!/bin/sh\nexit 0\n', { mode: 0o755 })
  served = await startServe({
    XDG_CONFIG_HOME: fixture.at('config'),
    PATH: `${fixture.at('bin')}:${process.env.PATH ?? '/usr/bin:/bin'}`,
  })
}, 30_000)

afterAll(async () => {
  await served?.stop()
  if (fixture) fs.rmSync(fixture.root, { recursive: true, force: true })
})

// Each check compiles the samples with the TypeScript checker: seconds, not milliseconds.
describe('the wire contract', { timeout: 60_000 }, () => {
  test('every command the interface declares has an entry in the table', () => {
    expect(Object.keys(contract).sort()).toEqual(declaredCommands().sort())
  })

  test('every command the back end registers is in the table or known as the host’s own', () => {
    const known = new Set([...Object.keys(contract), ...Object.keys(backEndOnly)])
    expect(registeredCommands().filter((name) => !known.has(name))).toEqual([])
    // and the table names no command that does not exist
    const registered = new Set(registeredCommands())
    expect([...known].filter((name) => !registered.has(name))).toEqual([])
  })

  test('the golden replies of the command tests fit their types', () => {
    const withReplies = fs.readdirSync(dataDir).filter((folder) => {
      const dir = path.join(dataDir, folder)
      return fs.readdirSync(dir).some((name) => fs.existsSync(path.join(dir, name, 'expected.out')))
    })
    expect(withReplies.sort()).toEqual(Object.keys(goldenFolders).sort())
    const samples = Object.entries(goldenFolders).flatMap(([folder, command]) => goldenSamples(folder, command))
    expect(disagreements(samples)).toEqual([])
  })

  test('a reply of every command fits its type', async () => {
    const samples: Sample[] = []
    const refused: string[] = []
    // Arguments are made when their command runs: some use earlier replies.
    const runs: [string, string, () => object][] = []
    for (const [name, entry] of Object.entries(contract)) {
      if ('desktopOnly' in entry) continue
      runs.push([name, `Commands['${name}']['reply']`, () => entry.args(fixture)])
    }
    for (const [name, { type, args }] of Object.entries(backEndOnly)) runs.push([name, type, () => args])
    for (const [name, type, args] of runs) {
      const { ok, value } = await post(name, args())
      fixture.replies[name] = value
      if (ok) samples.push({ label: name, type, value })
      else refused.push(`${name}: ${JSON.stringify(value)}`)
    }
    expect(refused).toEqual([])
    expect(disagreements(samples)).toEqual([])
  })

  test('failures fit the failure type', async () => {
    const samples: Sample[] = []
    for (const { command, args } of failures) {
      const { ok, value } = await post(command, args(fixture))
      expect(ok, command).toBe(false)
      samples.push({ label: `${command} failing`, type: 'Wire.CommandFailure', value })
    }
    expect(disagreements(samples)).toEqual([])
  })
})
