import { useCallback, useEffect, useRef, useState } from 'react';
import { mihomeApi, type ReauthProgress } from '../../../api/monitor';
import { errorMessage } from '../../../behaviours/errorMessage';

export const QR_POLL_MS = 3_000;

const failed = (message: string): ReauthProgress => ({
  state: 'failed',
  running: false,
  done: false,
  lastError: message,
});

/**
 * The QR sign-in while the popup is open: start the backend's flow, poll its
 * progress every 3 s, fetch each new QR code once (with the bearer token) and
 * show it through an object URL. The first terminal outcome wins: once the
 * flow has settled, answers still in flight are ignored, so success is
 * reported at most once per start.
 */
export function useQrAuthFlow(open: boolean, onSuccess: () => void) {
  const [progress, setProgress] = useState<ReauthProgress | null>(null);
  const [image, setImage] = useState<string | null>(null);
  const settled = useRef(false);
  const timer = useRef<number | undefined>(undefined);
  // Each start gets a number; answers for an older start are dropped.
  const run = useRef(0);
  const imageUrl = useRef<string | null>(null);
  const successRef = useRef(onSuccess);
  useEffect(() => {
    successRef.current = onSuccess;
  });

  const showImage = useCallback((url: string | null) => {
    if (imageUrl.current) URL.revokeObjectURL(imageUrl.current);
    imageUrl.current = url;
    setImage(url);
  }, []);

  const stopPolling = useCallback(() => {
    window.clearInterval(timer.current);
    timer.current = undefined;
  }, []);

  const settle = useCallback(
    (next: ReauthProgress | null) => {
      settled.current = true;
      stopPolling();
      if (next) setProgress(next);
    },
    [stopPolling],
  );

  const poll = useCallback(
    async (mine: number) => {
      try {
        const answer = await mihomeApi.reauthorizeStatus();
        if (settled.current || mine !== run.current) return;
        setProgress(answer);
        if (answer.state === 'failed') {
          settle(null);
        } else if (!answer.running && answer.done) {
          settle(null);
          successRef.current();
        }
      } catch (failure) {
        if (settled.current || mine !== run.current) return;
        settle(failed(errorMessage(failure, '授权状态读取失败')));
      }
    },
    [settle],
  );

  const start = useCallback(async () => {
    stopPolling();
    const mine = ++run.current;
    settled.current = false;
    setProgress(null);
    try {
      await mihomeApi.startReauthorize();
    } catch (failure) {
      if (mine === run.current) settle(failed(errorMessage(failure, '授权启动失败')));
      return;
    }
    if (mine !== run.current || settled.current) return;
    void poll(mine);
    timer.current = window.setInterval(() => void poll(mine), QR_POLL_MS);
  }, [poll, settle, stopPolling]);

  const cancel = useCallback(async () => {
    run.current += 1;
    settle(null);
    try {
      await mihomeApi.cancelReauthorize();
    } catch {
      // The popup closes either way; the backend's flow lapses on its own.
    }
  }, [settle]);

  // Opening starts a flow; closing (success, cancel, the screen going) stops
  // polling and forgets it.
  useEffect(() => {
    if (!open) return;
    void start();
    return () => {
      run.current += 1;
      stopPolling();
      settled.current = false;
      setProgress(null);
    };
  }, [open, start, stopPolling]);

  // The QR code: fetched once per new address while waiting.
  const signature = progress?.state === 'waiting' ? (progress.qrImageUrl ?? '') : '';
  useEffect(() => {
    showImage(null);
    if (!signature) return;
    let current = true;
    mihomeApi.qrImage().then(
      (blob) => {
        if (current) showImage(URL.createObjectURL(blob));
      },
      (failure: unknown) => {
        if (!current) return;
        // Stop here so the next poll cannot hide the error; "刷新二维码" retries.
        settle(failed(errorMessage(failure, '二维码加载失败')));
      },
    );
    return () => {
      current = false;
    };
  }, [signature, settle, showImage]);

  useEffect(() => () => showImage(null), [showImage]);

  return { progress, image, restart: start, cancel };
}
