// Starts the real `sidelane serve` with a home folder of its own (so the
// configuration, database and logs of the test never touch the user's).
import { spawn } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

const here = path.dirname(fileURLToPath(import.meta.url))
export const repoRoot = path.resolve(here, '../..')
export const binary = process.env.SIDELANE_BINARY ?? path.join(repoRoot, 'build/src/sidelane')
export const outputDir = process.env.SIDELANE_E2E_OUT ?? path.join(repoRoot, 'build/e2e-output')

export interface Served {
  url: string
  origin: string
  token: string
  home: string
  stop(): Promise<number | null>
}

// `extraEnv` is added to the server's environment (a PATH with stand-in
// programs, for example).
export async function startServe(extraEnv: Record<string, string> = {}): Promise<Served> {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'sidelane-e2e-home-'))
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_STATE_HOME: path.join(home, '.local/state'),
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_RUNTIME_DIR: path.join(home, 'run'),
    ...extraEnv,
  }
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 })
  const child = spawn(binary, ['serve', '--port', '0'], { env, stdio: ['ignore', 'pipe', 'pipe'] })
  let stderr = ''
  child.stderr.on('data', (d: Buffer) => (stderr += d.toString()))

  const url = await new Promise<string>((resolve, reject) => {
    let out = ''
    child.stdout.on('data', (d: Buffer) => {
      out += d.toString()
      const line = out.split('\n')[0]
      if (out.includes('\n')) resolve(line.trim())
    })
    child.on('exit', (code) => reject(new Error(`sidelane serve exited with ${code}: ${stderr}`)))
    child.on('error', reject)
  })
  const parsed = new URL(url)
  return {
    url,
    origin: parsed.origin,
    token: parsed.searchParams.get('token') ?? '',
    home,
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) return resolve(child.exitCode)
        child.once('exit', (code, signal) => {
          fs.rmSync(home, { recursive: true, force: true })
          if (code !== 0) console.error(`sidelane serve ended with ${code ?? signal}:\n${stderr}`)
          resolve(code)
        })
        child.kill('SIGTERM')
      }),
  }
}
