// The update card's state: check, update with progress, rollback, and the
// development setting, with the toasts of each step.
import { Toast } from 'antd-mobile';
import { useCallback, useEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import {
  APPLY_FAILED,
  applyOtaUpdate,
  checkOtaUpdate,
  getOtaDevMode,
  getOtaVersionInfo,
  reloadApp,
  rollbackOta,
  setOtaDevMode,
  type OtaUpdateInfo,
  type OtaVersionInfo,
} from '../../api/ota';
import type { DownloadProgress } from './progressText';

export type UpdateState = 'idle' | 'checking' | 'available' | 'none' | 'downloading' | 'ready' | 'error';

export const RELOAD_AFTER_APPLY_MS = 1000;
export const RELOAD_AFTER_ROLLBACK_MS = 800;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : '';
}

export function useOtaUpdate() {
  const [state, setState] = useState<UpdateState>('idle');
  const [info, setInfo] = useState<OtaUpdateInfo | null>(null);
  const [running, setRunning] = useState<OtaVersionInfo | null>(null);
  const [progress, setProgress] = useState<DownloadProgress>({ received: 0, total: 0 });
  const [error, setError] = useState('');
  const [devMode, setDevMode] = useState(getOtaDevMode);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    getOtaVersionInfo().then((answer) => {
      if (live.current) setRunning(answer);
    });
    return () => {
      live.current = false;
    };
  }, []);

  const check = useCallback(async () => {
    setError('');
    setState('checking');
    try {
      const outcome = await checkOtaUpdate(devMode);
      if (!live.current) return;
      if (outcome.available) {
        setInfo(outcome.info);
        setState('available');
        Toast.show({ icon: 'success', content: `发现新版本 v${outcome.info.version}` });
      } else {
        setInfo(null);
        setState('none');
        Toast.show({ content: outcome.reason === 'same_version' ? '已是最新版本' : '当前没有可用更新' });
      }
    } catch (failure) {
      if (!live.current) return;
      const message = messageOf(failure);
      setError(message || '检查失败');
      setState('error');
      Toast.show({ icon: 'fail', content: `检查失败: ${message}` });
    }
  }, [devMode]);

  const update = useCallback(async () => {
    setError('');
    setState('downloading');
    setProgress({ received: 0, total: 0 });
    try {
      const version = await applyOtaUpdate((received, total) => {
        if (live.current) setProgress({ received, total });
      });
      // The apply's answer can overtake the last progress events, which are
      // then dropped: the bundle is in whole, so the row ends at 100 %.
      if (live.current)
        flushSync(() =>
          setProgress((last) => (last.total > 0 ? { received: last.total, total: last.total } : last)),
        );
      Toast.show({ icon: 'success', content: `已下载 v${version}, 即将重启` });
      if (live.current) setState('ready');
      setTimeout(reloadApp, RELOAD_AFTER_APPLY_MS);
    } catch (failure) {
      if (!live.current) return;
      const message = messageOf(failure);
      setError(message || APPLY_FAILED);
      setState('error');
      Toast.show({ icon: 'fail', content: `升级失败: ${message}` });
    }
  }, []);

  const rollback = useCallback(async () => {
    if (!window.confirm('确认回滚到内置版本?')) return;
    try {
      await rollbackOta();
      Toast.show({ icon: 'success', content: '已回滚, 正在重启' });
      setTimeout(reloadApp, RELOAD_AFTER_ROLLBACK_MS);
    } catch (failure) {
      Toast.show({ icon: 'fail', content: `回滚失败: ${messageOf(failure)}` });
    }
  }, []);

  const changeDevMode = useCallback((on: boolean) => {
    setOtaDevMode(on);
    setDevMode(on);
    setState('idle');
    setInfo(null);
    setError('');
    Toast.show({ content: on ? '开发版本: 按构建号判新' : '正式口径: 按版本号判新' });
  }, []);

  return { state, info, running, progress, error, devMode, check, update, rollback, changeDevMode };
}
