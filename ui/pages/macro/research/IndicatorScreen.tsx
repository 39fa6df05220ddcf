import { List } from 'antd-mobile';
import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { INDICATORS_PATH, pointPeriod, type Indicator } from '../../../api/macro/research';
import { useRefreshOnVisible } from '../../../behaviours/RefreshOnVisible';
import { LineChart } from '../../../components/charts';
import { calcTrend, lastPoint, TrendBadge } from '../../../components/TrendBadge';
import { DetailBar } from '../DetailBar';
import { EmptyText, LoadingText, RedBanner } from '../ScreenStates';
import { useRead } from '../useRead';

/** The backend seeds its demo indicators when it starts on an empty data folder. */
export const SEED_COMMAND = 'tessel-backend';
export const TABLE_PREVIEW_ROWS = 10;

const FREQUENCY_LABELS: Record<string, string> = { year: '年', quarter: '季', month: '月', day: '日' };

function trendOf(indicator: Indicator) {
  return calcTrend((indicator.points ?? []).map((point) => point.value)).trend;
}

function displayName(indicator: Indicator): string {
  return indicator.title || indicator.name;
}

/** The indicator list, or one indicator when `name` matches one. */
export function IndicatorScreen({ name }: { name?: string }) {
  const { data, error, loading, reload } = useRead<{ indicators?: Indicator[] }>(INDICATORS_PATH);
  useRefreshOnVisible(reload);
  if (loading) return <LoadingText />;
  if (error) return <RedBanner text={error} />;
  const indicators = data?.indicators ?? [];
  const chosen = name === undefined ? undefined : indicators.find((indicator) => indicator.name === name);
  if (chosen) return <IndicatorDetail indicator={chosen} />;
  if (indicators.length === 0) return <EmptyText text={`暂无指标数据, 请先执行 ${SEED_COMMAND}`} />;
  return <IndicatorList indicators={indicators} />;
}

function IndicatorList({ indicators }: { indicators: Indicator[] }) {
  const navigate = useNavigate();
  return (
    <div className="macro-list-screen">
      <h2 className="macro-list-heading">经济数据</h2>
      <List className="macro-list">
        {indicators.map((indicator) => {
          const last = lastPoint(indicator.points);
          return (
            <List.Item
              key={indicator.name}
              arrowIcon
              extra={<TrendBadge trend={trendOf(indicator)} />}
              description={
                last ? (
                  <>
                    <b>
                      {String(last.value)}
                      {indicator.unit ?? ''}
                    </b>
                    {' · '}
                    {pointPeriod(last)}
                  </>
                ) : (
                  '暂无数据'
                )
              }
              onClick={() => navigate(`/macro/data/${encodeURIComponent(indicator.name)}`)}
            >
              {displayName(indicator)}
            </List.Item>
          );
        })}
      </List>
    </div>
  );
}

function IndicatorDetail({ indicator }: { indicator: Indicator }) {
  const navigate = useNavigate();
  const [showAll, setShowAll] = useState(false);
  const points = indicator.points ?? [];
  const last = lastPoint(points);
  const frequency = indicator.frequency
    ? (FREQUENCY_LABELS[indicator.frequency] ?? indicator.frequency)
    : '-';
  const chartRows = points.map((point) => ({
    period: pointPeriod(point),
    value: typeof point.value === 'number' ? point.value : null,
  }));
  const rows = [...points].reverse();
  const shownRows = showAll ? rows : rows.slice(0, TABLE_PREVIEW_ROWS);
  return (
    <div className="macro-detail">
      <DetailBar
        title={displayName(indicator)}
        read={INDICATORS_PATH}
        onBack={() => navigate('/macro/data')}
      />
      <div className="macro-card">
        <div className="macro-meta">
          单位 {indicator.unit || '-'} · 频率 {frequency} · 来源 {indicator.source || 'seed'} ·
          {last && (
            <>
              {' 最新 '}
              <b className="macro-meta-strong">
                {String(last.value)}
                {indicator.unit ?? ''}
              </b>
              {` (${pointPeriod(last)}) `}
            </>
          )}
          <TrendBadge trend={trendOf(indicator)} />
        </div>
        <LineChart
          data={chartRows}
          xKey="period"
          height={260}
          margin={{ top: 10, right: 16, left: 0, bottom: 0 }}
          background="#fafafa"
          legend
          lines={[{ key: 'value', name: indicator.unit || '值', color: '#1677ff', smooth: true, dots: true }]}
        />
        <div className={showAll ? 'macro-table-wrap scroll' : 'macro-table-wrap'}>
          <table className="macro-table">
            <thead>
              <tr>
                <th>月份</th>
                <th className="num">数值</th>
              </tr>
            </thead>
            <tbody>
              {shownRows.map((point, index) => (
                <tr key={index}>
                  <td>{pointPeriod(point)}</td>
                  <td className="num">{String(point.value ?? '')}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        {!showAll && rows.length > TABLE_PREVIEW_ROWS && (
          <a className="macro-expand" onClick={() => setShowAll(true)}>
            展开全部（共 {rows.length} 行）
          </a>
        )}
      </div>
    </div>
  );
}
