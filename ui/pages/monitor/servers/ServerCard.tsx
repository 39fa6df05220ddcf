import type { ServerItem } from '../../../api/monitor';
import { clockTime, formatBytes, formatUptime, percentOf } from '../format';
import { Meter } from './Meter';
import './ServerCard.css';

function cpuText(value: unknown): string {
  return typeof value === 'number' && Number.isFinite(value) ? `${value.toFixed(1)}%` : `${String(value)}%`;
}

function MetricRow({ label, percent, value }: { label: string; percent: unknown; value: string }) {
  return (
    <div className="server-metric">
      <span className="server-metric-label">{label}</span>
      <Meter percent={percent} />
      <span className="server-metric-value">{value}</span>
    </div>
  );
}

/** One server of the list; tapping it opens its detail. */
export function ServerCard({ server, onOpen }: { server: ServerItem; onOpen: () => void }) {
  const online = server.status === 'online';
  return (
    <div className="server-card" role="button" tabIndex={0} onClick={onOpen} data-uuid={server.uuid}>
      <div className="server-card-head">
        <span className={online ? 'server-dot server-dot-online' : 'server-dot server-dot-offline'} />
        <span className="server-card-name">{server.name}</span>
        <span className="server-card-time">更新于 {clockTime(server.recordedAt)}</span>
      </div>
      <div className="server-card-metrics">
        <MetricRow label="CPU" percent={server.cpuUsage} value={cpuText(server.cpuUsage)} />
        <MetricRow
          label="内存"
          percent={percentOf(server.ramUsed, server.memTotal)}
          value={`${formatBytes(server.ramUsed)} / ${formatBytes(server.memTotal)}`}
        />
        <MetricRow
          label="磁盘"
          percent={percentOf(server.diskUsed, server.diskTotal)}
          value={`${formatBytes(server.diskUsed)} / ${formatBytes(server.diskTotal)}`}
        />
      </div>
      <div className="server-card-foot">
        <span>
          负载 {server.load1} / {server.load5} / {server.load15}
        </span>
        <span>{server.cpuCores} 核</span>
        <span>进程 {server.process}</span>
        <span>连接 {server.connections}</span>
        <span>运行 {formatUptime(server.uptime)}</span>
      </div>
    </div>
  );
}
