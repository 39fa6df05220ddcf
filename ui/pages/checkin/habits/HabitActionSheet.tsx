import { Popup } from 'antd-mobile';
import type { Habit } from '../../../api/checkin/types';
import '../sheet.css';

interface HabitActionSheetProps {
  /** The copy of the habit taken when the sheet opened; null when closed. */
  habit: Habit | null;
  onClose: () => void;
  onUndo: (habit: Habit) => void;
  onEdit: (habit: Habit) => void;
  onArchive: (habit: Habit) => void;
}

/** Undo the last check, edit, or archive one habit. */
export function HabitActionSheet({ habit, onClose, onUndo, onEdit, onArchive }: HabitActionSheetProps) {
  const canUndo = (habit?.done ?? 0) > 0;
  return (
    <Popup
      visible={habit !== null}
      onMaskClick={onClose}
      bodyStyle={{ borderTopLeftRadius: 12, borderTopRightRadius: 12 }}
    >
      {habit && (
        <div className="checkin-sheet" role="dialog" aria-label={habit.name}>
          <div className="checkin-sheet-title">{habit.name}</div>
          <div
            className={canUndo ? 'checkin-sheet-row' : 'checkin-sheet-row dimmed'}
            role="button"
            aria-disabled={!canUndo}
            onClick={() => {
              if (!canUndo) return;
              onClose();
              onUndo(habit);
            }}
          >
            <span>撤销上次打卡</span>
            <span className="checkin-sheet-hint">今日 {habit.countOnDate ?? 0} 次</span>
          </div>
          <div
            className="checkin-sheet-row"
            role="button"
            onClick={() => {
              onClose();
              onEdit(habit);
            }}
          >
            <span>编辑打卡项</span>
            <span className="checkin-sheet-hint">名称 / 周期 / 目标</span>
          </div>
          <div
            className="checkin-sheet-row danger"
            role="button"
            onClick={() => {
              onClose();
              onArchive(habit);
            }}
          >
            <span>归档</span>
            <span className="checkin-sheet-hint">历史记录保留</span>
          </div>
        </div>
      )}
    </Popup>
  );
}
