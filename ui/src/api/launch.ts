// Comparisons the desktop host asks for when the program is started as
// `sidelane LEFT RIGHT` (or `sidelane BASE LEFT RIGHT`), at start or from a
// second launch: the host calls window.sidelaneOpen(request). A request that
// arrives before the shell listens waits for it. `sidelane PATH` ("Open with"
// on one file or folder) asks for kind "pick": the path goes to the home page.
//
// A launch that waits for its outcome (`--wait`, or `-o MERGED` for a merge,
// as git's difftool and mergetool call it) carries the host's launchId, and
// a merge launch the file to save into (output).

export interface LaunchRequest {
  kind: 'pick' | 'text' | 'dir' | 'three'
  paths: string[]
  launchId?: number
  output?: string
}

export type PickSide = 'left' | 'right'

// Where a path opened on its own goes on the home page: the first empty box,
// so opening two files one after the other pairs them; with both filled, the
// left one is replaced.
export function sideForOpenedPath(paths: Record<PickSide, string>): PickSide {
  return paths.left && !paths.right ? 'right' : 'left'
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

// The page's global object is the window; tests run without one. The host
// may have sent requests before this module ran: they wait in sidelanePending.
const host = globalThis as { sidelaneOpen?: LaunchHandler; sidelanePending?: LaunchRequest[] }
waiting.push(...(host.sidelanePending?.splice(0) ?? []))
host.sidelaneOpen = deliverLaunch
