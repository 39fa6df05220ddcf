import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { serverApi, type ServerItem } from '../../../api/monitor';
import { errorMessage } from '../../../behaviours/errorMessage';
import { useRefreshOnVisible } from '../../../behaviours/RefreshOnVisible';
import { ErrorBanner } from '../../../components/ErrorBanner';
import { LoadingLine } from '../../../components/LoadingLine';
import { OfflineDataAge } from '../../../components/OfflineDataAge';
import { EmptyState } from '../EmptyState';
import { ServerCard } from './ServerCard';
import { cacheServers, cachedServers } from './serverListCache';
import './ServerList.css';

export const SERVER_REFRESH_MS = 30_000;

/**
 * The live server list: the last list received shows at once, a loud read
 * follows, then a silent one every 30 s and whenever the window returns.
 */
export function ServerList() {
  const navigate = useNavigate();
  const [servers, setServers] = useState<ServerItem[] | null>(cachedServers);
  const [error, setError] = useState('');
  const shown = useRef(true);

  const load = useCallback(async (loud: boolean) => {
    if (loud) {
      if (!cachedServers()) setServers(null);
      setError('');
    }
    try {
      const items = await serverApi.list();
      if (!shown.current) return;
      cacheServers(items);
      setServers(items);
      setError('');
    } catch (failure) {
      if (!shown.current || !loud) return;
      setError(errorMessage(failure, '加载失败'));
      if (!cachedServers()) setServers([]);
    }
  }, []);

  useEffect(() => {
    shown.current = true;
    void load(true);
    const timer = window.setInterval(() => void load(false), SERVER_REFRESH_MS);
    return () => {
      shown.current = false;
      window.clearInterval(timer);
    };
  }, [load]);
  useRefreshOnVisible(() => void load(false));

  return (
    <div className="server-list">
      <OfflineDataAge paths="/servers" />
      {servers === null && <LoadingLine />}
      {error && (
        <div className="server-list-banner">
          <ErrorBanner text={error} onRetry={() => void load(true)} />
        </div>
      )}
      {servers !== null && !error && servers.length === 0 && <EmptyState text="暂无主机" />}
      {servers !== null && servers.length > 0 && (
        <>
          <div className="server-list-tip">实时数据 · 每 30 秒自动刷新</div>
          <div className="server-list-cards">
            {servers.map((server) => (
              <ServerCard
                key={server.uuid}
                server={server}
                onOpen={() => navigate(`/monitor/server/${encodeURIComponent(server.uuid)}`)}
              />
            ))}
          </div>
        </>
      )}
    </div>
  );
}
