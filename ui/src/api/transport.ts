// The command channel: POST <base>/ipc/<command> with the argument object as
// body; 200 carries the reply, 400 the error value. In the desktop program
// the page is served from the custom scheme; in `sidelane serve` from
// 127.0.0.1 with a per-run token in the page's address, which the page takes
// out of the address at once (so it stays out of the history and of copied
// links) and keeps for the tab's session, so that a reload still works.

export interface HostInfo {
  mode: 'desktop' | 'serve'
  base: string
  token: string | null
}

export const DESKTOP_SCHEME = 'sidelane:'
export const TOKEN_HEADER = 'X-Sidelane-Token'

export function detectHost(loc: { protocol: string; origin: string; search: string }): HostInfo {
  if (loc.protocol === DESKTOP_SCHEME) return { mode: 'desktop', base: 'sidelane://localhost', token: null }
  return { mode: 'serve', base: loc.origin, token: new URLSearchParams(loc.search).get('token') }
}

export const TOKEN_SESSION_KEY = 'sidelane.token'
const TOKEN_PARAM = 'token'

// The token to use and the address query without it: the address's token
// when it has one (a new server run), else the one kept for the session.
// search is null when the address holds no token and needs no change.
export function takeToken(search: string, kept: string | null): { token: string | null; search: string | null } {
  const params = new URLSearchParams(search)
  const fromAddress = params.get(TOKEN_PARAM)
  if (fromAddress === null) return { token: kept, search: null }
  params.delete(TOKEN_PARAM)
  const rest = params.toString()
  return { token: fromAddress, search: rest === '' ? '' : `?${rest}` }
}

let host: HostInfo | null = null

export function currentHost(): HostInfo {
  if (host) return host
  host = detectHost(window.location)
  if (host.mode === 'serve') {
    const taken = takeToken(window.location.search, window.sessionStorage.getItem(TOKEN_SESSION_KEY))
    host = { ...host, token: taken.token }
    if (taken.token !== null) window.sessionStorage.setItem(TOKEN_SESSION_KEY, taken.token)
    if (taken.search !== null) {
      const { pathname, hash } = window.location
      window.history.replaceState(window.history.state, '', `${pathname}${taken.search}${hash}`)
    }
  }
  return host
}

// Commands the page answers itself: the browser host has no native dialogs,
// so its pickers are answered by an in-page modal.
type LocalHandler = (args: unknown) => Promise<unknown>
const localHandlers = new Map<string, LocalHandler>()

export function answerLocally(name: string, handler: LocalHandler): void {
  localHandlers.set(name, handler)
}

function parseErrorBody(text: string): unknown {
  try {
    return JSON.parse(text)
  } catch {
    return text
  }
}

// Resolves with the reply JSON; rejects with the raw failure value (the
// command layer turns it into an AppError).
export async function invoke(name: string, args: unknown): Promise<unknown> {
  const local = localHandlers.get(name)
  if (local) return local(args)
  const h = currentHost()
  const headers: Record<string, string> = { 'Content-Type': 'application/json' }
  if (h.token !== null) headers[TOKEN_HEADER] = h.token
  const response = await fetch(`${h.base}/ipc/${encodeURIComponent(name)}`, {
    method: 'POST',
    headers,
    body: JSON.stringify(args ?? {}),
  })
  const text = await response.text()
  if (response.status === 200) return JSON.parse(text) as unknown
  if (response.status === 400) throw parseErrorBody(text)
  throw `${name}: HTTP ${response.status} ${text}`.trim()
}
