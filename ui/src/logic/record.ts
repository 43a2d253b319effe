// Recording a comparison that succeeded: the recent pair, then the history
// entry. A failed recent pair is the caller's to report (the history entry
// is then not written); a failed history entry is ignored.
//
// A comparison shown for a launch that waits for it (git's difftool and
// mergetool) leaves no recent pair: its paths are git's temporary copies,
// deleted as soon as the launch ends. Its history entry is still written,
// as the record of what was compared.
import type { LaunchRequest } from '../api/launch'

export interface RecordServices {
  addRecent(left: string, right: string): Promise<unknown>
  addHistory(kind: string, left: string, right: string, result: string): Promise<unknown>
}

export interface PathPair {
  left: string
  right: string
}

// What a shown comparison leaves in the history; `recent` is the pair for the
// recent list when it is not left and right.
export interface Recording {
  kind: string
  left: string
  right: string
  result: string
  recent?: PathPair
}

// The pair the home page's recent list gets for a comparison shown for
// launch (null: the user's own); null when none. A file held by one side of
// a folder comparison only is compared against an empty side (an empty
// path): such a pair cannot be opened again from the list.
export function recentPairOf(launch: LaunchRequest | null, left: string, right: string): PathPair | null {
  if (left === '' || right === '') return null
  return launch?.launchId === undefined ? { left, right } : null
}

// The waiting launch whose view the shell shows, if any (the shell sets this).
let shownLaunch: () => LaunchRequest | null = () => null

export function followLaunches(current: () => LaunchRequest | null): void {
  shownLaunch = current
}

export async function recordRecentPair(
  addRecent: RecordServices['addRecent'],
  left: string,
  right: string,
): Promise<void> {
  const pair = recentPairOf(shownLaunch(), left, right)
  if (pair) await addRecent(pair.left, pair.right)
}

// The history entry names left and right; the recent pair is the same pair
// unless given (a merge records its base and both revisions in the history
// entry, and its two revisions as the recent pair).
export async function recordComparison(
  services: RecordServices,
  kind: string,
  left: string,
  right: string,
  result: string,
  recent: PathPair = { left, right },
): Promise<void> {
  await recordRecentPair((l, r) => services.addRecent(l, r), recent.left, recent.right)
  try {
    await services.addHistory(kind, left, right, result)
  } catch {
    // the history is a convenience; the comparison stands without it
  }
}
