// "前端升级 (OTA)": the running version and bundle, the development switch,
// check / update / rollback, the offered update and the download.
import { Button, List, ProgressBar, Switch } from 'antd-mobile';
import { APP_VERSION, BUILD_ID } from '../../lib/buildConfig';
import { isInHost } from '../../lib/host';
import { progressPercent, progressText } from './progressText';
import type { useOtaUpdate } from './useOtaUpdate';

type Update = ReturnType<typeof useOtaUpdate>;

function withBuild(version: string, build: string): string {
  return `v${version}${build ? ` · build ${build}` : ''}`;
}

export function UpdateCard({ update }: { update: Update }) {
  const { state, info, running, progress, error, devMode } = update;
  const inHost = isInHost();
  const downloadedActive = running?.active === true;
  const downloading = state === 'downloading';
  const percent = progressPercent(progress);

  return (
    <List header="前端升级 (OTA)" className="me-card">
      <List.Item extra={withBuild(APP_VERSION, BUILD_ID)}>当前版本</List.Item>
      <List.Item extra={downloadedActive ? `v${running?.version ?? '?'}` : '内置'}>运行资源</List.Item>
      <List.Item
        description={
          devMode
            ? '按 build sequence 判新：每次构建都算新版本，便于开发联调'
            : '按版本号判新：仅当服务端版本号更高时才提示更新'
        }
        extra={<Switch checked={devMode} onChange={update.changeDevMode} aria-label="开发版本" />}
      >
        开发版本
      </List.Item>
      <List.Item>
        <div className="me-update-buttons">
          <Button
            size="small"
            color="primary"
            loading={state === 'checking'}
            disabled={downloading}
            onClick={update.check}
          >
            检查更新
          </Button>
          <Button size="small" color="danger" disabled={state !== 'available'} onClick={update.update}>
            立即升级
          </Button>
          {inHost && downloadedActive && (
            <Button size="small" fill="outline" disabled={downloading} onClick={update.rollback}>
              回滚
            </Button>
          )}
        </div>
      </List.Item>
      {state === 'available' && info && (
        <List.Item extra={withBuild(info.version, info.build)}>
          新版本{info.bundle_size > 0 ? ` (${Math.round(info.bundle_size / 1024)} KB)` : ''}
        </List.Item>
      )}
      {downloading && (
        <List.Item>
          <div className="me-progress-text">{progressText(progress)}</div>
          <ProgressBar percent={percent ?? 0} className="me-progress-bar" />
        </List.Item>
      )}
      {info?.notes ? <List.Item description={info.notes}>发布说明</List.Item> : null}
      {info?.commit ? <List.Item extra={info.commit.slice(0, 10)}>提交</List.Item> : null}
      {error && (
        <List.Item>
          <div className="me-error">{error}</div>
        </List.Item>
      )}
      {!inHost && (
        <List.Item description="浏览器中只能查看是否有新版本；实际升级需要在桌面客户端中进行。">
          提示
        </List.Item>
      )}
    </List>
  );
}
