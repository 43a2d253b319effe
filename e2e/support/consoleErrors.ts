// Errors that the pages of a test file logged; checkConsole.ts fails the file
// when any were seen, so every browser test checks that its pages ran cleanly.
const lists: string[][] = []

// A new list, to be filled by a browser's pages.
export function consoleErrors(): string[] {
  const list: string[] = []
  lists.push(list)
  return list
}

export function allConsoleErrors(): string[] {
  return lists.flat()
}
