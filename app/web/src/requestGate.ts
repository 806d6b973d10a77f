// One list, many requests: only the reply to the newest request may change what is shown.

export class RequestGate {
  private latest = 0;

  /** Starts a request; the token it gives stays current until the next begin(). */
  begin(): number {
    this.latest += 1;
    return this.latest;
  }

  isCurrent(token: number): boolean {
    return token === this.latest;
  }
}
