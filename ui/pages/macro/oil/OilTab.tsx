import { DotLoading, ErrorBlock } from 'antd-mobile';
import { useState } from 'react';
import {
  FUELS,
  OIL_HISTORY_DAYS,
  OIL_YEARS,
  oilPaths,
  type OilForecast,
  type OilHistoryRow,
  type OilSchedule,
} from '../../../api/macro/oil';
import { LineChart, paddedDomain } from '../../../components/charts';
import { LOAD_FAILED, useRead } from '../useRead';
import { pivotHistory, signed, windowsByMonth } from './history';

const DIRECTION_COLOURS: Record<string, string> = { 上涨: '#ff3141', 下跌: '#00b578', 搁浅: '#888888' };

function CardLoading() {
  return (
    <div className="oil-loading">
      <DotLoading color="currentColor" />
      <span>加载中...</span>
    </div>
  );
}

function CardError({ text }: { text: string }) {
  return (
    <ErrorBlock className="oil-error" status="default" title="加载失败" description={text || LOAD_FAILED} />
  );
}

function ForecastCard() {
  const { data, error, loading } = useRead<OilForecast>(oilPaths.forecast);
  const prediction = data?.prediction ?? {};
  const perTon = prediction.estimated_change_per_ton;
  const perLiter = prediction.estimated_change_per_liter;
  return (
    <section className="oil-card">
      <div className="oil-card-title">下次调价预测</div>
      {loading ? (
        <CardLoading />
      ) : error ? (
        <CardError text={error} />
      ) : (
        <>
          <div className="oil-rows">
            <div className="oil-row">
              <span className="oil-label">调价日</span>
              <b>{data?.next_adjust_date || '-'}</b>
              <span className="oil-tag">剩 {data?.days_remaining ?? '-'} 天</span>
            </div>
            <div className="oil-row">
              <span className="oil-label">方向</span>
              <b className="oil-direction" style={{ color: DIRECTION_COLOURS[prediction.direction ?? ''] }}>
                {prediction.direction_emoji ? `${prediction.direction_emoji} ` : ''}
                {prediction.direction || '-'}
              </b>
              <span className="oil-tag grey">置信度 {prediction.confidence || '-'}</span>
            </div>
            <div className="oil-row">
              <span className="oil-label">预计幅度</span>
              <span>
                {typeof perTon === 'number' ? `${signed(perTon)} 元/吨` : '-'}
                {typeof perLiter === 'number' && (
                  <span className="oil-muted"> ({signed(perLiter)} 元/升)</span>
                )}
              </span>
            </div>
          </div>
          {prediction.analysis && <div className="oil-analysis">{prediction.analysis}</div>}
        </>
      )}
    </section>
  );
}

function HistoryCard() {
  const { data, error, loading } = useRead<{ items?: OilHistoryRow[] }>(oilPaths.history(OIL_HISTORY_DAYS));
  const rows = pivotHistory(data?.items ?? []);
  let content;
  if (loading) content = <CardLoading />;
  else if (error) content = <CardError text={error} />;
  else if (rows.length === 0) {
    content = (
      <ErrorBlock status="empty" title="暂无历史数据 (每天 04:00 自动抓取, 调价次日入库)" description="" />
    );
  } else {
    content = (
      <>
        <LineChart
          data={rows}
          xKey="date"
          height={260}
          margin={{ top: 10, right: 10, left: -10, bottom: 0 }}
          tickFontSize={10}
          legend
          legendFontSize={11}
          leftDomain={paddedDomain(
            rows,
            FUELS.map((fuel) => fuel.key),
            0.1,
          )}
          formatValue={(value) => `${value.toFixed(3)} 元/升`}
          lines={FUELS.map((fuel) => ({
            key: fuel.key,
            name: fuel.label,
            color: fuel.color,
            smooth: true,
            dots: true,
            connectNulls: true,
          }))}
        />
        <div className="oil-footnote">共 {rows.length} 个数据点 (调价次日入库)</div>
      </>
    );
  }
  return (
    <section className="oil-card">
      <div className="oil-card-title">浙江省最近半年价格走势</div>
      {content}
    </section>
  );
}

function CalendarCard() {
  const [year, setYear] = useState(() => new Date().getFullYear());
  const { data, error, loading } = useRead<OilSchedule>(oilPaths.schedule(year));
  let content;
  if (loading) content = <CardLoading />;
  else if (error) content = <CardError text={error} />;
  else if (data) {
    content = (
      <>
        <div className="oil-calendar-summary">
          {data.year} 年共 <b>{data.total_adjustments}</b> 个调价窗口
          {data.next_adjust_date && (
            <span className="oil-tag">
              下一个: {data.next_adjust_date} (剩 {data.days_remaining} 天)
            </span>
          )}
        </div>
        {windowsByMonth(data.schedule ?? []).map(([month, windows]) => (
          <div className="oil-month" key={month}>
            <div className="oil-month-label">{month}</div>
            <div className="oil-month-grid">
              {windows.map((window, index) => (
                <div key={index} className={window.status === '已过' ? 'oil-window past' : 'oil-window'}>
                  <div className="oil-window-day">{window.date.slice(8)}</div>
                  <div className="oil-window-status">{window.status}</div>
                </div>
              ))}
            </div>
          </div>
        ))}
      </>
    );
  }
  return (
    <section className="oil-card">
      <div className="oil-card-title-row">
        <div className="oil-card-title">调价日历</div>
        <div className="oil-pills">
          {OIL_YEARS.map((offered) => (
            <button
              key={offered}
              type="button"
              className={offered === year ? 'oil-pill active' : 'oil-pill'}
              onClick={() => setYear(offered)}
            >
              {offered}
            </button>
          ))}
        </div>
      </div>
      {data?._cached && <div className="oil-cached">本次来自本地缓存, 不消耗 apizero 配额</div>}
      {content}
    </section>
  );
}

export function OilTab() {
  return (
    <div className="oil-tab">
      <ForecastCard />
      <HistoryCard />
      <CalendarCard />
    </div>
  );
}
