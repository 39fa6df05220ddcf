// @vitest-environment jsdom
// index.html's static sign-in screen: it must be the sign-in screen as the
// interface renders it, show only without a stored session, and hand over
// everything the user did on it.
import { act, cleanup, render, waitFor } from '@testing-library/react';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { renderToStaticMarkup } from 'react-dom/server';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthContext, type AuthState } from '../auth/AuthContext';
import { LoginPage } from './LoginPage';

vi.mock('antd-mobile', async (original) => ({
  ...(await original<typeof import('antd-mobile')>()),
  Toast: { show: vi.fn() },
}));
vi.mock('../lib/buildConfig', () => ({
  API_BASE: '',
  DEFAULT_EMAIL: 'demo@tessel.local',
  DEFAULT_PASSWORD: 'demo-password',
}));

vi.setConfig({ testTimeout: 30_000 });

const uiDir = join(__dirname, '..');
const indexHtml = readFileSync(join(uiDir, 'index.html'), 'utf8');
const bootScript = readFileSync(join(uiDir, 'public/boot.js'), 'utf8');

// What the build puts in for the placeholders (ui/vite.config.ts).
const builtIndexHtml = indexHtml
  .replaceAll('%VITE_DEFAULT_EMAIL%', 'demo@tessel.local')
  .replaceAll('%VITE_DEFAULT_PASSWORD%', 'demo-password');

function authValue(login: AuthState['login'] = vi.fn()): AuthState {
  return { user: null, loading: false, restoring: false, login, logout: async () => {} };
}

/** Elements, attributes (sorted) and text, without the whitespace between tags. */
function shape(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return (node.textContent ?? '').trim();
  if (!(node instanceof Element)) return '';
  const attributes = [...node.attributes]
    .map((a) => `${a.name.toLowerCase()}="${a.value}"`)
    .sort()
    .join(' ');
  const children = [...node.childNodes].map(shape).filter(Boolean).join('');
  return `<${node.localName} ${attributes}>${children}</${node.localName}>`;
}

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

/** The page as index.html starts it: the static screen and boot.js, run. */
function startPage({ token }: { token?: string } = {}) {
  localStorage.clear();
  if (token) localStorage.setItem('tessel_token', token);
  document.documentElement.className = '';
  const page = parse(builtIndexHtml);
  document.body.innerHTML = page.body.innerHTML;
  new Function(bootScript)();
}

describe('the static sign-in screen', () => {
  beforeEach(() => {
    delete (window as { __tesselBootSubmitted?: boolean }).__tesselBootSubmitted;
    delete (window as { __tesselBootPressed?: boolean }).__tesselBootPressed;
  });
  afterEach(() => {
    cleanup();
    document.body.innerHTML = '';
  });

  it('is the sign-in screen as the interface renders it', () => {
    const rendered = renderToStaticMarkup(
      <AuthContext.Provider value={authValue()}>
        <LoginPage />
      </AuthContext.Provider>,
    );
    const staticCopy = parse(builtIndexHtml).getElementById('boot')!.firstElementChild!;
    expect(shape(staticCopy)).toBe(shape(parse(rendered).body.firstElementChild!));
  });

  it.each([
    { token: undefined, shown: true },
    { token: 'stored-token', shown: false },
  ])('shows only without a stored session (token $token)', ({ token, shown }) => {
    startPage({ token });
    expect(document.documentElement.classList.contains('boot-signed-out')).toBe(shown);
  });

  it('keeps a submit made before the interface took over instead of loading a page', () => {
    startPage();
    const submit = new Event('submit', { bubbles: true, cancelable: true });
    document.querySelector('#boot form')!.dispatchEvent(submit);
    expect(submit.defaultPrevented).toBe(true);
    expect((window as { __tesselBootSubmitted?: boolean }).__tesselBootSubmitted).toBe(true);
  });

  it('hands what was typed, unticked, focused and submitted to the real form, then goes', async () => {
    startPage();
    const boot = document.getElementById('boot')!;
    const email = boot.querySelector<HTMLInputElement>('input[name="email"]')!;
    const password = boot.querySelector<HTMLInputElement>('input[name="password"]')!;
    email.value = 'typed@example.org';
    password.value = 'typed secret';
    boot.querySelector<HTMLInputElement>('input[type="checkbox"]')!.checked = false;
    password.focus();
    password.setSelectionRange(2, 5);
    (window as { __tesselBootSubmitted?: boolean }).__tesselBootSubmitted = true;

    const login = vi.fn(async () => ({ id: 1 }) as never);
    const root = document.createElement('div');
    document.body.append(root);
    await act(async () => {
      render(
        <AuthContext.Provider value={authValue(login)}>
          <LoginPage />
        </AuthContext.Provider>,
        { container: root },
      );
    });

    expect(document.getElementById('boot')).toBeNull();
    expect(document.documentElement.classList.contains('boot-signed-out')).toBe(false);
    const real = root.querySelector<HTMLInputElement>('input[name="password"]')!;
    expect(document.activeElement).toBe(real);
    expect([real.selectionStart, real.selectionEnd]).toEqual([2, 5]);
    await waitFor(() => expect(login).toHaveBeenCalledWith('typed@example.org', 'typed secret', false));
  });

  it.each([
    {
      user: 'moves the focus on from the e-mail field',
      busy: (boot: HTMLElement) => boot.querySelector<HTMLInputElement>('input[name="email"]')!.focus(),
      free: (boot: HTMLElement) => boot.querySelector<HTMLInputElement>('input[name="password"]')!.focus(),
      focused: 'password',
      sent: false,
    },
    {
      user: 'sends the form from the e-mail field',
      busy: (boot: HTMLElement) => boot.querySelector<HTMLInputElement>('input[name="email"]')!.focus(),
      free: (boot: HTMLElement) =>
        boot.querySelector('form')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true })),
      focused: 'email',
      sent: true,
    },
    {
      user: 'releases a press',
      busy: (boot: HTMLElement) =>
        boot.querySelector('button')!.dispatchEvent(new Event('pointerdown', { bubbles: true })),
      free: (boot: HTMLElement) =>
        boot.querySelector('button')!.dispatchEvent(new Event('pointerup', { bubbles: true })),
      focused: null,
      sent: false,
    },
  ])('takes over only once the user $user', async ({ busy, free, focused, sent }) => {
    startPage();
    const boot = document.getElementById('boot')!;
    boot.querySelector<HTMLInputElement>('input[name="email"]')!.value = 'typing@example.org';
    busy(boot);
    const login = vi.fn(async () => ({ id: 1 }) as never);
    await act(async () => {
      render(
        <AuthContext.Provider value={authValue(login)}>
          <LoginPage />
        </AuthContext.Provider>,
      );
    });
    // Still the user's: an e-mail field's caret could not be carried over, a press would lose its click.
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(document.getElementById('boot')).toBe(boot);

    await act(async () => free(boot));
    await waitFor(() => expect(document.getElementById('boot')).toBeNull());
    const real = document.querySelector<HTMLInputElement>('input[name="email"]')!;
    expect(real.value).toBe('typing@example.org');
    expect((document.activeElement as HTMLInputElement | null)?.name ?? null).toBe(focused);
    if (sent)
      await waitFor(() => expect(login).toHaveBeenCalledWith('typing@example.org', 'demo-password', true));
    else expect(login).not.toHaveBeenCalled();
  });

  it('leaves the real form as it is when the static screen was not shown', async () => {
    startPage({ token: 'stored-token' });
    const login = vi.fn();
    await act(async () => {
      render(
        <AuthContext.Provider value={authValue(login)}>
          <LoginPage />
        </AuthContext.Provider>,
      );
    });
    expect(document.getElementById('boot')).toBeNull();
    expect(document.querySelector<HTMLInputElement>('input[name="email"]')!.value).toBe('demo@tessel.local');
    expect(login).not.toHaveBeenCalled();
  });
});
