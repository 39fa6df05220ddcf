// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Toast } from 'antd-mobile';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AuthContext, type AuthState } from '../auth/AuthContext';
import type { User } from '../auth/user';
import type { HostBridge } from '../lib/host';
import { fakeFetch, type Reply } from '../lib/testing/fakeFetch';
import { MePage } from './MePage';

vi.mock('antd-mobile', async (original) => ({
  ...(await original<typeof import('antd-mobile')>()),
  Toast: { show: vi.fn() },
}));
vi.mock('../lib/buildConfig', () => ({ APP_VERSION: '0.2.1', BUILD_ID: '20261026205624', API_BASE: '' }));

// antd-mobile's first render in jsdom is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });
const patient = { timeout: 10_000 };

const toasts = () =>
  vi.mocked(Toast.show).mock.calls.map(([props]) => (props as { content: string }).content);

type Emit = (event: string, payload: unknown) => void;

function installHost(script: (command: string, emit: Emit) => unknown) {
  const handlers = new Map<number, { event: string; handler: (payload: unknown) => void }>();
  let next = 1;
  const emit: Emit = (event, payload) => {
    for (const entry of handlers.values()) if (entry.event === event) entry.handler(payload);
  };
  window.__TESSEL__ = {
    invoke: vi.fn(async (command: string) => script(command, emit)),
    listen: vi.fn((event: string, handler: (payload: unknown) => void) => {
      handlers.set(next, { event, handler });
      return next++;
    }),
    unlisten: vi.fn((handle: number) => void handlers.delete(handle)),
  } satisfies HostBridge;
}

function serveManifest(reply: Reply) {
  vi.stubGlobal('fetch', fakeFetch(() => reply).fetch);
}

function renderPage(
  user: User = { id: 7, name: 'ada', email: 'ada@example.com', createdAt: '2026-01-02T03:04:05Z' },
) {
  const auth: AuthState = {
    user,
    loading: false,
    restoring: false,
    login: async () => user,
    logout: async () => {},
  };
  return render(
    <AuthContext.Provider value={auth}>
      <MemoryRouter>
        <MePage />
      </MemoryRouter>
    </AuthContext.Provider>,
  );
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const builtIn = { version: null, sequence: 0, binary_version: '0.2.1', active: false };
const manifest = (version: string) => ({
  version,
  sequence: 1700000000000,
  url: '/b.tar.gz',
  signature: 's',
  min_binary_version: '0.2.1',
  notes: '修复若干问题',
  commit: '0123456789abcdef',
  bundle_size: 2048,
});

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  delete window.__TESSEL__;
  document.body.className = '';
});

describe('the Me page in the host', () => {
  it('shows the account, the built-in bundle and the shell version, and marks the body while shown', async () => {
    installHost((command) => (command === 'plugin:app|version' ? '0.2.1' : builtIn));
    const view = renderPage();
    expect(document.body.classList.contains('me-safe-top')).toBe(true);
    expect(screen.getByText('ada')).toBeTruthy();
    expect(screen.getByText('#7')).toBeTruthy();
    expect(screen.getByText('v0.2.1 · build 20261026205624')).toBeTruthy();
    expect(await screen.findByText('外壳 v0.2.1', {}, patient)).toBeTruthy();
    expect(screen.getByText('内置')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '回滚' })).toBeNull();
    expect(screen.queryByText('提示')).toBeNull();
    view.unmount();
    expect(document.body.classList.contains('me-safe-top')).toBe(false);
  });

  it('says the running version is the newest and keeps the update disabled', async () => {
    installHost(() => builtIn);
    serveManifest({ status: 200, body: manifest('0.2.1') });
    renderPage();
    fireEvent.click(button('检查更新'));
    await waitFor(() => expect(toasts()).toEqual(['已是最新版本']), patient);
    expect(button('立即升级').disabled).toBe(true);
  });

  it('offers a newer version, and a change of the development setting withdraws it', async () => {
    installHost(() => builtIn);
    serveManifest({ status: 200, body: manifest('0.2.2') });
    renderPage();
    fireEvent.click(button('检查更新'));
    await waitFor(() => expect(toasts()).toEqual(['发现新版本 v0.2.2']), patient);
    expect(button('立即升级').disabled).toBe(false);
    expect(screen.getByText('新版本 (2 KB)')).toBeTruthy();
    expect(screen.getByText('修复若干问题')).toBeTruthy();
    expect(screen.getByText('0123456789')).toBeTruthy();

    fireEvent.click(screen.getByRole('switch'));
    expect(button('立即升级').disabled).toBe(true);
    expect(screen.queryByText('修复若干问题')).toBeNull();
    expect(toasts().at(-1)).toBe('开发版本: 按构建号判新');
    expect(localStorage.getItem('tessel_ota_dev_mode')).toBe('1');
    expect(screen.getByText(/按 build sequence 判新/)).toBeTruthy();
  });

  it('shows the download while it runs and the updater reason when it fails', async () => {
    let fail: (reason: string) => void = () => {};
    installHost((command, emit) => {
      if (command === 'hotswap_current_version') return builtIn;
      if (command === 'hotswap_check') return { available: true };
      if (command === 'hotswap_apply') {
        emit('hotswap://download-progress', { downloaded: 512000, total: 1024000 });
        return new Promise((_resolve, reject) => {
          fail = (reason) => {
            emit('hotswap://lifecycle', { event: 'download-error', error: reason });
            reject(reason);
          };
        });
      }
      return null;
    });
    serveManifest({ status: 200, body: manifest('0.2.2') });
    renderPage();
    fireEvent.click(button('检查更新'));
    await waitFor(() => expect(button('立即升级').disabled).toBe(false), patient);
    fireEvent.click(button('立即升级'));
    expect(await screen.findByText('正在下载 50% (500 KB / 1000 KB)', {}, patient)).toBeTruthy();
    expect(button('检查更新').disabled).toBe(true);

    act(() => fail('HTTP 404: bundle download failed'));
    expect(await screen.findByText('升级失败 (HTTP 404: bundle download failed)', {}, patient)).toBeTruthy();
    expect(toasts().at(-1)).toBe('升级失败: 升级失败 (HTTP 404: bundle download failed)');
    expect(button('立即升级').disabled).toBe(true);
    expect(screen.getByText('修复若干问题')).toBeTruthy();
  });

  it('offers the rollback only while a downloaded bundle runs', async () => {
    installHost(() => ({ version: '0.2.2', sequence: 5, binary_version: '0.2.1', active: true }));
    renderPage();
    expect(await screen.findByRole('button', { name: '回滚' }, patient)).toBeTruthy();
    expect(screen.getByText('v0.2.2')).toBeTruthy();
  });
});

describe('the Me page in a plain browser', () => {
  it('shows the notice, no rollback, a dash for the shell, and a user without name or date', async () => {
    serveManifest('network-failure');
    renderPage({ id: 3 });
    expect(screen.getByText('?')).toBeTruthy();
    expect(screen.getByText('用户')).toBeTruthy();
    expect(screen.getByText('-')).toBeTruthy();
    expect(screen.getByText('提示')).toBeTruthy();
    expect(screen.getByText('外壳 v—')).toBeTruthy();
    fireEvent.click(button('检查更新'));
    await waitFor(() => expect(toasts()).toEqual(['当前没有可用更新']), patient);
  });
});
