// Comparisons the desktop host asks for when the program is started as
// `sidelane LEFT RIGHT` (or `sidelane BASE LEFT RIGHT`), at start or from a
// second launch: the host calls window.sidelaneOpen(request). A request that
// arrives before the shell listens waits for it.

export interface LaunchRequest {
  kind: 'text' | 'dir' | 'three'
  paths: string[]
}

type LaunchHandler = (request: LaunchRequest) => void

let handler: LaunchHandler | null = null
const waiting: LaunchRequest[] = []

export function deliverLaunch(request: LaunchRequest): void {
  if (handler) handler(request)
  else waiting.push(request)
}

export function onLaunchRequest(next: LaunchHandler): void {
  handler = next
  for (const request of waiting.splice(0)) next(request)
}

// The page's global object is the window; tests run without one.
;(globalThis as { sidelaneOpen?: LaunchHandler }).sidelaneOpen = deliverLaunch
