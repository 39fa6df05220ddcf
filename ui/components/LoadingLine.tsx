import { DotLoading } from 'antd-mobile';
import './LoadingLine.css';

/** Loading dots and "加载中...", centred. */
export function LoadingLine() {
  return (
    <div className="loading-line">
      <DotLoading color="currentColor" />
      <span>加载中...</span>
    </div>
  );
}
