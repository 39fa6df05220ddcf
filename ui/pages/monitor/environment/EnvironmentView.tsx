import { Button, Collapse, Toast } from 'antd-mobile';
import { useCallback, useEffect, useRef, useState } from 'react';
import { mihomeApi, type SensorStatus } from '../../../api/monitor';
import { errorMessage, toastError } from '../../../behaviours/errorMessage';
import { useRefreshOnVisible } from '../../../behaviours/RefreshOnVisible';
import { ErrorBanner } from '../../../components/ErrorBanner';
import { LoadingLine } from '../../../components/LoadingLine';
import { OfflineDataAge } from '../../../components/OfflineDataAge';
import { EmptyState } from '../EmptyState';
import { isNetworkFailure } from '../format';
import { DeviceCard } from './DeviceCard';
import { QrAuthPopup } from './QrAuthPopup';
import './EnvironmentView.css';

export const STATUS_REFRESH_MS = 60_000;

/** What a failed loud read with nothing held counts as: a lapsed authorisation. */
const EXPIRED_WITHOUT_DATA: SensorStatus = { auth: { status: 'expired' }, homes: [] };

/** The home sensors: status, homes with their device cards, sync and the QR sign-in. */
export function EnvironmentView() {
  const [status, setStatus] = useState<SensorStatus | null>(null);
  const [error, setError] = useState('');
  const [syncing, setSyncing] = useState(false);
  const [refreshCount, setRefreshCount] = useState(0);
  const [qrOpen, setQrOpen] = useState(false);
  const [openHome, setOpenHome] = useState<string | null | undefined>(undefined);
  const openedByItself = useRef(false);
  const held = useRef<SensorStatus | null>(null);
  const shown = useRef(true);

  const hold = useCallback((next: SensorStatus) => {
    held.current = next;
    setStatus(next);
  }, []);

  const load = useCallback(
    async (loud: boolean) => {
      if (loud) setError('');
      try {
        const answer = await mihomeApi.status(loud);
        if (!shown.current) return;
        hold(answer);
        setError('');
      } catch (failure) {
        if (!shown.current || !loud) return;
        setError(errorMessage(failure, '加载失败'));
        if (!held.current) hold(EXPIRED_WITHOUT_DATA);
      }
    },
    [hold],
  );

  useEffect(() => {
    shown.current = true;
    openedByItself.current = false;
    void load(true);
    const timer = window.setInterval(() => void load(false), STATUS_REFRESH_MS);
    return () => {
      shown.current = false;
      window.clearInterval(timer);
    };
  }, [load]);
  useRefreshOnVisible(() => void load(false));

  // A lapsed authorisation prompts once per showing of the screen, unless the
  // backend only failed to reach the cloud.
  useEffect(() => {
    if (!status || openedByItself.current) return;
    if (status.auth.status === 'expired' && !isNetworkFailure(status.auth.lastError)) {
      openedByItself.current = true;
      setQrOpen(true);
    }
  }, [status]);

  const syncNow = async () => {
    setSyncing(true);
    try {
      await mihomeApi.sync();
      Toast.show({ icon: 'success', content: '已同步' });
      setRefreshCount((n) => n + 1);
      void load(false);
    } catch (failure) {
      toastError(failure, '同步失败');
    } finally {
      setSyncing(false);
    }
  };

  const authorised = () => {
    setQrOpen(false);
    setRefreshCount((n) => n + 1);
    void load(false);
  };

  const homes = status?.homes ?? [];
  const activeHome = openHome === undefined ? homes[0]?.homeId : openHome;

  return (
    <div className="env-view">
      {/* Offline, the loud read on showing falls back to its cached answer. */}
      <OfflineDataAge paths="/mihome/status?force=1" />
      {status && status.auth.status !== 'ok' && (
        <div className="env-auth-banner" role="status">
          <span>米家授权{status.auth.status === 'expired' ? '已过期' : '待授权'}，部分历史待补齐</span>
          <a className="env-auth-link" onClick={() => setQrOpen(true)}>
            重新授权
          </a>
        </div>
      )}
      <div className="env-tools">
        <span className="env-tip">每小时采样 · 数据永久保留</span>
        <Button size="mini" fill="outline" color="primary" loading={syncing} onClick={() => void syncNow()}>
          立即同步
        </Button>
      </div>
      {!status && !error && <LoadingLine />}
      {error && (
        <div className="env-error">
          <ErrorBanner text={error} onRetry={() => void load(true)} />
        </div>
      )}
      {status && homes.length === 0 && status.auth.status === 'ok' && <EmptyState text="暂无米家环境设备" />}
      {homes.length > 0 && (
        <Collapse
          accordion
          className="env-homes"
          activeKey={activeHome ?? null}
          onChange={(key) => setOpenHome(key ?? null)}
        >
          {homes.map((home) => (
            <Collapse.Panel
              key={home.homeId}
              title={
                <span className="env-home-title">
                  <span className="env-home-name">{home.name}</span>
                  <span className="env-home-count">
                    {home.devices.length > 0 ? `${home.devices.length} 台设备` : '无环境设备'}
                  </span>
                </span>
              }
            >
              {home.devices.length === 0 ? (
                <EmptyState text="该家庭暂无环境设备" />
              ) : (
                <div className="env-devices">
                  {home.devices.map((device) => (
                    <DeviceCard
                      key={device.did}
                      device={device}
                      refreshCount={refreshCount}
                      onRenamed={() => void load(false)}
                    />
                  ))}
                </div>
              )}
            </Collapse.Panel>
          ))}
        </Collapse>
      )}
      <QrAuthPopup open={qrOpen} onClose={() => setQrOpen(false)} onSuccess={authorised} />
    </div>
  );
}
