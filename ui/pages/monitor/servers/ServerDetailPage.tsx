import { NavBar } from 'antd-mobile';
import { useEffect, useMemo, useState } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { serverApi, type ServerHistorySample } from '../../../api/monitor';
import { errorMessage } from '../../../behaviours/errorMessage';
import { ErrorBanner } from '../../../components/ErrorBanner';
import { LoadingLine } from '../../../components/LoadingLine';
import { OfflineDataAge } from '../../../components/OfflineDataAge';
import { ServerChartCard } from './ServerChartCard';
import { niceMax, serverChartRows } from './serverChartRows';
import './ServerDetailPage.css';

/** One server's last 24 hours in four charts. */
export function ServerDetailPage() {
  const { uuid = '' } = useParams();
  const navigate = useNavigate();
  const [samples, setSamples] = useState<ServerHistorySample[] | null>(null);
  const [error, setError] = useState('');
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let current = true;
    setSamples(null);
    setError('');
    serverApi.history(uuid).then(
      (items) => {
        if (current) setSamples(items);
      },
      (failure: unknown) => {
        if (!current) return;
        setError(errorMessage(failure, '加载失败'));
        setSamples([]);
      },
    );
    return () => {
      current = false;
    };
  }, [uuid, attempt]);

  const rows = useMemo(() => serverChartRows(samples ?? []), [samples]);

  let body;
  if (error) {
    body = <ErrorBanner text={error} onRetry={() => setAttempt((n) => n + 1)} />;
  } else if (samples === null) {
    body = <LoadingLine />;
  } else if (samples.length === 0) {
    body = <div className="server-detail-empty">该节点暂无时序数据</div>;
  } else {
    body = (
      <>
        <ServerChartCard
          title="CPU 使用率 (%)"
          rows={rows}
          lines={[{ key: 'cpu', name: 'CPU', color: '#1677ff' }]}
          domain={[0, 100]}
        />
        <ServerChartCard
          title="内存使用 (GB)"
          rows={rows}
          lines={[{ key: 'memory', name: '内存', color: '#00b578' }]}
          domain={[0, niceMax(rows.map((row) => row.memory))]}
        />
        <ServerChartCard
          title="系统负载 (1分钟)"
          rows={rows}
          lines={[{ key: 'load', name: 'Load', color: '#ff8f1f' }]}
          domain={[0, niceMax(rows.map((row) => row.load))]}
        />
        <ServerChartCard
          title="网络吞吐 (KB/s)"
          rows={rows}
          lines={[
            { key: 'received', name: '下行', color: '#1677ff' },
            { key: 'sent', name: '上行', color: '#00b578' },
          ]}
          domain={[0, niceMax(rows.flatMap((row) => [row.received, row.sent]))]}
        />
        <div className="server-detail-tip">近 24 小时 · 1 分钟粒度 · 数据实时来自 komari</div>
      </>
    );
  }

  return (
    <div className="server-detail">
      <NavBar className="server-detail-bar" onBack={() => navigate(-1)}>
        主机监控
      </NavBar>
      <OfflineDataAge paths={`/servers/${encodeURIComponent(uuid)}/history`} />
      <div className="server-detail-body">{body}</div>
    </div>
  );
}
