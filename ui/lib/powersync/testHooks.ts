// Browser suites reach the local database through `window.__tesselTestDb()`,
// which exists only when a script that ran before the app set
// `window.__tesselTestHooks = true` (Playwright's init scripts do). Such a
// script could already do anything the page can, so this opens nothing new.
type Opener = () => Promise<unknown>;

interface TestWindow {
  __tesselTestHooks?: unknown;
  __tesselTestDb?: Opener;
}

export function exposeForTests(open: Opener, target: TestWindow = globalThis as TestWindow): void {
  if (target.__tesselTestHooks === true) target.__tesselTestDb = open;
}
