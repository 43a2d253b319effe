// Recording a comparison that succeeded: the recent pair, then the history
// entry. A failed recent pair is the caller's to report (the history entry
// is then not written); a failed history entry is ignored.

export interface RecordServices {
  addRecent(left: string, right: string): Promise<unknown>
  addHistory(kind: string, left: string, right: string, result: string): Promise<unknown>
}

export async function recordComparison(
  services: RecordServices,
  kind: string,
  left: string,
  right: string,
  result: string,
): Promise<void> {
  await services.addRecent(left, right)
  try {
    await services.addHistory(kind, left, right, result)
  } catch {
    // the history is a convenience; the comparison stands without it
  }
}
