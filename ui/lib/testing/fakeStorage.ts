// A local storage stand-in that measures like a browser: UTF-16 code units of
// keys and values, refusing any write that would pass a 5 MB quota.

export const FAKE_QUOTA = 5 * 1024 * 1024;

export class FakeStorage implements Storage {
  private readonly items = new Map<string, string>();
  /**
   * @param quota refuse writes that would pass this many UTF-16 units
   * @param log receives every mutation in order: "set key", "remove key"
   */
  constructor(
    private readonly quota = FAKE_QUOTA,
    readonly log: string[] = [],
  ) {}

  get length(): number {
    return this.items.size;
  }

  used(): number {
    let total = 0;
    for (const [key, value] of this.items) total += key.length + value.length;
    return total;
  }

  key(index: number): string | null {
    return [...this.items.keys()][index] ?? null;
  }

  getItem(key: string): string | null {
    return this.items.get(key) ?? null;
  }

  setItem(key: string, value: string): void {
    const text = String(value);
    const old = this.items.get(key);
    const after = this.used() - (old === undefined ? 0 : key.length + old.length) + key.length + text.length;
    if (after > this.quota) throw new DOMException('quota exceeded', 'QuotaExceededError');
    this.items.set(key, text);
    this.log.push(`set ${key}`);
  }

  removeItem(key: string): void {
    if (this.items.delete(key)) this.log.push(`remove ${key}`);
  }

  clear(): void {
    this.items.clear();
  }

  keys(): string[] {
    return [...this.items.keys()];
  }
}
