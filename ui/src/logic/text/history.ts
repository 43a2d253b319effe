// What a text comparison leaves in the history: stored data in one fixed
// wording whatever the language, not a text of the interface (the views
// read the number back out of it).
export function historyResult(hunkCount: number): string {
  return `${hunkCount} 处差异`
}
