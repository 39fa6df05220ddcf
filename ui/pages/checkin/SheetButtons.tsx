// The confirm and cancel buttons at the foot of a check-in sheet.
import { Button } from 'antd-mobile';
import './sheet.css';

interface SheetButtonsProps {
  confirmText: string;
  busy: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function SheetButtons({ confirmText, busy, onConfirm, onCancel }: SheetButtonsProps) {
  return (
    <div className="checkin-sheet-buttons">
      <Button block color="primary" loading={busy} onClick={onConfirm}>
        {confirmText}
      </Button>
      <Button block fill="outline" onClick={onCancel}>
        取消
      </Button>
    </div>
  );
}
