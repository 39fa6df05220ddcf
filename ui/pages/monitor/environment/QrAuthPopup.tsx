import { Button, CenterPopup, DotLoading } from 'antd-mobile';
import { useQrAuthFlow } from './useQrAuthFlow';

/** "米家扫码授权": held open by the screen; only "取消" or success closes it. */
export function QrAuthPopup({
  open,
  onClose,
  onSuccess,
}: {
  open: boolean;
  onClose: () => void;
  onSuccess: () => void;
}) {
  const { progress, image, restart, cancel } = useQrAuthFlow(open, onSuccess);
  const waiting = progress?.state === 'waiting';
  const isFailed = progress?.state === 'failed';

  return (
    <CenterPopup
      visible={open}
      closeOnMaskClick={false}
      bodyClassName="qr-popup"
      // On top of whichever top tab is shown: the prompt may open by itself.
      getContainer={() => document.body}
    >
      <div className="qr-popup-title">米家扫码授权</div>
      {waiting && image ? (
        <img className="qr-popup-image" src={image} alt="扫码授权" width={200} height={200} />
      ) : (
        <div className="qr-popup-pending">
          <DotLoading color="primary" />
          <span>{isFailed ? '扫码流程失败' : '正在生成二维码...'}</span>
        </div>
      )}
      {isFailed && progress?.lastError && <div className="qr-popup-error">{progress.lastError}</div>}
      <div className="qr-popup-tip">打开米家 App → 我的 → 扫码登录，扫码后自动恢复</div>
      <div className="qr-popup-buttons">
        <Button
          size="small"
          fill="outline"
          onClick={() => {
            void cancel();
            onClose();
          }}
        >
          取消
        </Button>
        <Button
          size="small"
          fill="outline"
          color="primary"
          loading={waiting && !image}
          onClick={() => void restart()}
        >
          刷新二维码
        </Button>
      </div>
    </CenterPopup>
  );
}
