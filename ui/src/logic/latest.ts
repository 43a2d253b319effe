// Newest request wins: each run takes a ticket, and an answer is used only
// while its ticket is still the newest.
export class LatestOnly {
  private current = 0
  begin(): number {
    return ++this.current
  }
  isCurrent(ticket: number): boolean {
    return ticket === this.current
  }
}
