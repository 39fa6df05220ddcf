// Lint for the TypeScript and the test scripts. Besides the usual rules it
// keeps two fences: production UI code never imports a test-only module, and
// only ui/lib/host.ts touches the desktop host's bridge object.
import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

const UI_TESTS = ['ui/**/*.test.{ts,tsx}', 'ui/lib/testing/**'];

// Modules that exist for tests only; the production bundle must not reach them.
const TEST_ONLY_IMPORTS = {
  paths: [
    {
      name: 'better-sqlite3',
      message: 'better-sqlite3 is for tests; production code uses the TaskDatabase seam.',
    },
    { name: 'vitest', message: 'vitest belongs in *.test.ts files and ui/lib/testing.' },
    { name: 'jsdom', message: 'jsdom is for tests only.' },
    { name: 'playwright-core', message: 'playwright-core is for the browser suites only.' },
  ],
  patterns: [
    { group: ['vitest/*', '@testing-library/*'], message: 'Test libraries belong in test files.' },
    {
      group: ['**/testing', '**/testing/*', '**/*.test', '**/*.test.*'],
      message: 'Test helpers (ui/lib/testing) and test files are not part of the app.',
    },
  ],
};

// The bridge is named `__TESSEL__`; any spelling of the name outside
// ui/lib/host.ts (window.__TESSEL__, globalThis['__TESSEL__']) is a second door.
const BRIDGE_FENCE = [
  {
    selector: "Identifier[name='__TESSEL__']",
    message: 'Only ui/lib/host.ts touches the host bridge; use invoke/listen from there.',
  },
  {
    selector: "Literal[value='__TESSEL__']",
    message: 'Only ui/lib/host.ts touches the host bridge; use invoke/listen from there.',
  },
];

export default tseslint.config(
  {
    ignores: [
      'build/**',
      'build-*/**',
      'ui/dist/**',
      'ui/dist-web/**',
      'e2e/artifacts/**',
      'host/tests/fixtures/**',
      '.deps/**',
      '.data/**',
      'bench/**/dist/**',
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      // Names starting with "_" are deliberately unused (placeholders in signatures and destructuring).
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none', ignoreRestSiblings: true },
      ],
    },
  },
  {
    files: ['ui/**/*.{ts,tsx}', 'bench/**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    files: ['ui/**/*.{ts,tsx}'],
    ignores: UI_TESTS,
    rules: {
      'no-restricted-imports': ['error', TEST_ONLY_IMPORTS],
    },
  },
  {
    files: ['ui/**/*.{ts,tsx}'],
    ignores: [...UI_TESTS, 'ui/lib/host.ts'],
    rules: {
      'no-restricted-syntax': ['error', ...BRIDGE_FENCE],
    },
  },
  {
    files: [
      'ui/vite.config.ts',
      'vitest.config.ts',
      'eslint.config.js',
      'scripts/**/*.{js,mjs}',
      'e2e/**/*.{js,mjs}',
      'bench/**/*.{js,mjs}',
    ],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    // Plain scripts the page loads as they are.
    files: ['ui/public/**/*.js'],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    // Page functions of the browser suites run inside Chromium.
    files: ['e2e/**/*.{js,mjs}', 'bench/**/*.{js,mjs}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
  },
);
