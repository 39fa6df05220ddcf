import { Input, Popup, Selector, Stepper, Toast } from 'antd-mobile';
import { useState } from 'react';
import type { HabitBody } from '../../../api/checkin/types';
import { useKeyboardInset } from '../../../behaviours/KeyboardInset';
import { PERIOD_LABEL, PERIODS } from '../../../lib/calendar/calendar';
import {
  checkHabitForm,
  HABIT_COLORS,
  HABIT_NAME_MAX,
  HABIT_TARGET_MAX,
  HABIT_TARGET_MIN,
  type HabitForm,
} from './habitForm';
import '../sheet.css';
import { SheetButtons } from '../SheetButtons';
import './HabitFormSheet.css';

interface HabitFormSheetProps {
  open: boolean;
  form: HabitForm;
  onChange: (form: HabitForm) => void;
  onClose: () => void;
  /** Resolves true when saved; the form stays open otherwise. */
  onSave: (id: number | undefined, body: HabitBody) => Promise<boolean>;
}

const PERIOD_OPTIONS = PERIODS.map((period) => ({ label: PERIOD_LABEL[period], value: period }));

/** Create or edit a habit. Closing without saving keeps what was typed. */
export function HabitFormSheet({ open, form, onChange, onClose, onSave }: HabitFormSheetProps) {
  const inset = useKeyboardInset();
  const [saving, setSaving] = useState(false);
  const set = (fields: Partial<HabitForm>) => onChange({ ...form, ...fields });

  const save = async () => {
    const check = checkHabitForm(form);
    if (!check.ok) {
      Toast.show({ content: check.message });
      return;
    }
    setSaving(true);
    try {
      await onSave(form.id, check.body);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Popup
      visible={open}
      onMaskClick={onClose}
      bodyStyle={{ borderTopLeftRadius: 12, borderTopRightRadius: 12, paddingBottom: inset }}
    >
      <div
        className="checkin-sheet habit-form"
        role="dialog"
        aria-label={form.id !== undefined ? '编辑打卡项' : '新建打卡项'}
      >
        <div className="checkin-sheet-title">{form.id !== undefined ? '编辑打卡项' : '新建打卡项'}</div>
        <div className="checkin-sheet-label">名称</div>
        <Input
          className="checkin-sheet-input"
          placeholder="例如：喝水 / 健身 / 读书"
          maxLength={HABIT_NAME_MAX}
          value={form.name}
          onChange={(name) => set({ name })}
        />
        <div className="checkin-sheet-label">周期</div>
        <Selector
          columns={4}
          options={PERIOD_OPTIONS}
          value={[form.period]}
          onChange={(values) => values.length > 0 && set({ period: values[0] })}
        />
        <div className="checkin-sheet-label">目标次数（周期内）</div>
        <Stepper
          min={HABIT_TARGET_MIN}
          max={HABIT_TARGET_MAX}
          digits={0}
          value={Number(form.target) || HABIT_TARGET_MIN}
          onChange={(target) => set({ target })}
        />
        <div className="checkin-sheet-label">颜色</div>
        <div className="habit-form-colors" role="radiogroup" aria-label="颜色">
          {HABIT_COLORS.map((color) => (
            <button
              type="button"
              key={color}
              role="radio"
              aria-checked={form.color === color}
              aria-label={color}
              className={form.color === color ? 'habit-form-swatch chosen' : 'habit-form-swatch'}
              style={{ background: color }}
              onClick={() => set({ color })}
            />
          ))}
        </div>
        <div className="checkin-sheet-label">备注（可选）</div>
        <Input
          className="checkin-sheet-input"
          placeholder="补充说明"
          value={form.note}
          onChange={(note) => set({ note })}
        />
        <SheetButtons confirmText="保存" busy={saving} onConfirm={save} onCancel={onClose} />
      </div>
    </Popup>
  );
}
