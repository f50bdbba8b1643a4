// When a note's changes are written: 1,000 ms after the last change, at the
// latest 15,000 ms after the first unsaved one, never two writes at once. A
// change made during a write leads to one more write right after it. While
// `paused` answers true nothing is written and the changes stay unsaved.
// Single-threaded: used from the page's one thread only.

export const IDLE_MS = 1000;
export const LONGEST_MS = 15000;

export class Autosaver {
  private idle: ReturnType<typeof setTimeout> | null = null;
  private longest: ReturnType<typeof setTimeout> | null = null;
  private running: Promise<void> | null = null;
  private dirty_ = false;

  constructor(
    private readonly save: () => Promise<void>,
    private readonly paused: () => boolean = () => false,
  ) {}

  /** Changes wait to be written. */
  get dirty(): boolean {
    return this.dirty_;
  }

  /** A write is running. */
  get saving(): boolean {
    return this.running !== null;
  }

  /** One change of the content. */
  touch(): void {
    this.dirty_ = true;
    if (this.idle !== null) clearTimeout(this.idle);
    this.idle = setTimeout(() => void this.flush(), IDLE_MS);
    this.longest ??= setTimeout(() => void this.flush(), LONGEST_MS);
  }

  /** Writes what waits, after any write in flight; resolves when nothing waits or saving is paused. */
  async flush(): Promise<void> {
    this.stopTimers();
    if (!this.dirty_) return;
    while (this.running !== null) await this.running;
    while (this.dirty_ && !this.paused()) {
      this.dirty_ = false;
      this.running = this.save().catch(() => {});
      try {
        await this.running;
      } finally {
        this.running = null;
      }
    }
  }

  /** Marks the content unsaved without starting a timer: it waits for the next flush. */
  markDirty(): void {
    this.dirty_ = true;
  }

  /** Marks the content unsaved and writes it now. */
  saveNow(): Promise<void> {
    this.dirty_ = true;
    return this.flush();
  }

  cancel(): void {
    this.stopTimers();
    this.dirty_ = false;
  }

  private stopTimers(): void {
    if (this.idle !== null) clearTimeout(this.idle);
    if (this.longest !== null) clearTimeout(this.longest);
    this.idle = null;
    this.longest = null;
  }
}
