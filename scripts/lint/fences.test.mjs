// The lint fences, checked on small sources: production UI code reaches no
// test-only module, and only ui/lib/host.ts touches the host bridge.
import { ESLint } from 'eslint';
import { beforeAll, describe, expect, it } from 'vitest';

const eslint = new ESLint();

// Loading the config and its plugins is the slow part; do it once, untimed by the cases.
beforeAll(() => eslint.calculateConfigForFile('ui/main.tsx'), 120_000);

/** The rules that fire on `code` as if it were the file at `path`. */
async function firedRules(path, code) {
  const [result] = await eslint.lintText(code, { filePath: path });
  return result.messages.map((message) => message.ruleId ?? message.message);
}

const TEST_ONLY = [
  "import Database from 'better-sqlite3';\nexport const d = Database;\n",
  "import { vi } from 'vitest';\nexport const v = vi;\n",
  "import { render } from '@testing-library/react';\nexport const r = render;\n",
  "import { TestBed } from '../lib/testing/taskTestBed';\nexport const t = TestBed;\n",
  "import { openTestDatabase } from '../testing/sqliteTestDatabase';\nexport const o = openTestDatabase;\n",
];

const BRIDGE = [
  'export const bridge = window.__TESSEL__;\n',
  "export const bridge = (globalThis as Record<string, unknown>)['__TESSEL__'];\n",
];

describe('import fences', () => {
  it.each(TEST_ONLY)('keep a test-only module out of production code: %s', async (code) => {
    expect(await firedRules('ui/pages/Fenced.tsx', code)).toEqual(['no-restricted-imports']);
    expect(await firedRules('ui/pages/Fenced.test.tsx', code)).toEqual([]);
    expect(await firedRules('ui/lib/testing/helper.ts', code)).toEqual([]);
  });

  it.each(BRIDGE)('keep the host bridge inside ui/lib/host.ts: %s', async (code) => {
    expect(await firedRules('ui/lib/ota/check.ts', code)).toEqual(['no-restricted-syntax']);
    expect(await firedRules('ui/lib/host.ts', code)).toEqual([]);
  });
});
