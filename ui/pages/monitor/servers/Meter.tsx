import { METER_ALERT_PERCENT, meterPercent } from '../format';
import './Meter.css';

/** A thin bar filled to a percentage, red from 80 % up. */
export function Meter({ percent }: { percent: unknown }) {
  const fill = meterPercent(percent);
  return (
    <div className="meter" role="meter" aria-valuenow={fill} aria-valuemin={0} aria-valuemax={100}>
      <div
        className={fill >= METER_ALERT_PERCENT ? 'meter-fill meter-fill-alert' : 'meter-fill'}
        style={{ width: `${fill}%` }}
      />
    </div>
  );
}
