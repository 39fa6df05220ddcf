import { List } from 'antd-mobile';
import { useNavigate } from 'react-router-dom';
import { STRATEGIES_PATH, type Strategy, type StrategyRow } from '../../../api/macro/research';
import { LineChart } from '../../../components/charts';
import { calcTrend, TrendBadge } from '../../../components/TrendBadge';
import { DetailBar } from '../DetailBar';
import { EmptyText, LoadingText, RedBanner } from '../ScreenStates';
import { useRead } from '../useRead';

export const STRATEGY_SERIES = [
  { key: 'debt', label: '政府债务 (万亿美元)', color: '#8884d8' },
  { key: 'gdp', label: 'GDP (万亿美元)', color: '#3cb44b' },
  { key: 'debtToGdp', label: '债务/GDP (%)', color: '#4363d8' },
  { key: 'interestToGdp', label: '债务利息/GDP (%)', color: '#f58231' },
] as const;

function rowsOf(strategy: Strategy): StrategyRow[] {
  return strategy.data?.rows ?? [];
}

/** The last row whose debt-to-GDP ratio is a number. */
function lastRow(rows: StrategyRow[]): StrategyRow | undefined {
  for (let i = rows.length - 1; i >= 0; i--) {
    if (typeof rows[i].debtToGdp === 'number') return rows[i];
  }
  return undefined;
}

function trendOf(strategy: Strategy) {
  return calcTrend(rowsOf(strategy).map((row) => row.debtToGdp)).trend;
}

function shown(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

export function StrategyScreen({ name }: { name?: string }) {
  const { data, error, loading } = useRead<{ strategies?: Strategy[] }>(STRATEGIES_PATH);
  if (loading) return <LoadingText />;
  if (error) return <RedBanner text={error} />;
  const strategies = data?.strategies ?? [];
  const chosen = name === undefined ? undefined : strategies.find((strategy) => strategy.name === name);
  if (chosen) return <StrategyDetail strategy={chosen} />;
  if (strategies.length === 0) return <EmptyText text="暂无策略数据" />;
  return <StrategyList strategies={strategies} />;
}

function StrategyList({ strategies }: { strategies: Strategy[] }) {
  const navigate = useNavigate();
  return (
    <div className="macro-list-screen">
      <h2 className="macro-list-heading">策略研究</h2>
      <List className="macro-list">
        {strategies.map((strategy) => {
          const last = lastRow(rowsOf(strategy));
          return (
            <List.Item
              key={strategy.name}
              arrowIcon
              extra={<TrendBadge trend={trendOf(strategy)} />}
              description={
                last ? (
                  <>
                    <b>{shown(last.debtToGdp)}%</b>
                    {` · 债务利息/GDP ${shown(last.interestToGdp)}% · ${shown(last.year)}`}
                  </>
                ) : (
                  '暂无数据'
                )
              }
              onClick={() => navigate(`/macro/strategy/${encodeURIComponent(strategy.name)}`)}
            >
              {strategy.description || strategy.name}
            </List.Item>
          );
        })}
      </List>
    </div>
  );
}

function StrategyDetail({ strategy }: { strategy: Strategy }) {
  const navigate = useNavigate();
  const rows = rowsOf(strategy);
  const last = lastRow(rows);
  const chartRows = rows.map((row) => {
    const out: Record<string, unknown> = { year: row.year };
    for (const series of STRATEGY_SERIES) {
      const value = row[series.key];
      out[series.key] = typeof value === 'number' ? value : null;
    }
    return out;
  });
  return (
    <div className="macro-detail">
      <DetailBar
        title={strategy.description || strategy.name}
        read={STRATEGIES_PATH}
        onBack={() => navigate('/macro/strategy')}
      />
      <div className="macro-card">
        <div className="macro-meta">
          数据 {rows.length} 条 · 来源 {strategy.data?.source || 'seed'} ·
          {last && (
            <>
              {' 最新 '}
              <b className="macro-meta-strong">{shown(last.year)}</b>
              {' 债务/GDP '}
              <b className="macro-meta-strong">{shown(last.debtToGdp)}%</b>{' '}
            </>
          )}
          <TrendBadge trend={trendOf(strategy)} />
        </div>
        {STRATEGY_SERIES.map((series) => (
          <div className="strategy-chart" key={series.key}>
            <div className="strategy-chart-label">{series.label}</div>
            <LineChart
              data={chartRows}
              xKey="year"
              height={220}
              margin={{ top: 8, right: 12, left: 0, bottom: 0 }}
              legend
              lines={[{ key: series.key, name: series.label, color: series.color, smooth: true, dots: true }]}
            />
          </div>
        ))}
        <div className="macro-table-wrap strategy-table">
          <table className="macro-table">
            <thead>
              <tr>
                <th>年份</th>
                <th className="num">债务</th>
                <th className="num">GDP</th>
                <th className="num">债务/GDP</th>
                <th className="num">利息/GDP</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((row, index) => (
                <tr key={index}>
                  <td>{shown(row.year)}</td>
                  <td className="num">{shown(row.debt)}</td>
                  <td className="num">{shown(row.gdp)}</td>
                  <td className="num">{shown(row.debtToGdp)}</td>
                  <td className="num">{shown(row.interestToGdp)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </div>
    </div>
  );
}
