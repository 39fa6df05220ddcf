// Choosing project members: one (the assignee, which may be cleared) or several.
import { Button, Popup } from 'antd-mobile';
import { useEffect, useState } from 'react';
import { OverlayBack } from '../../behaviours/OverlayBack';
import { Avatar } from '../../components/Avatar';

export interface PickerMember {
  userId: string;
  name: string;
}

type Props = {
  visible: boolean;
  members: PickerMember[];
  title: string;
  onClose(): void;
} & (
  | { multiple: true; value: string[]; onConfirm(ids: string[]): void }
  | { multiple?: false; value: string | null; onConfirm(id: string | null): void }
);

function Check({ on }: { on: boolean }) {
  return <span className={`picker-check${on ? ' on' : ''}`}>{on ? '✓' : ''}</span>;
}

export function UserPicker(props: Props) {
  const { visible, members, title, onClose } = props;
  const [one, setOne] = useState<string | null>(null);
  const [many, setMany] = useState<string[]>([]);
  const valueKey = props.multiple ? props.value.join('\u0000') : (props.value ?? '');

  useEffect(() => {
    if (!visible) return;
    if (props.multiple) setMany([...props.value]);
    else setOne(props.value);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the selection starts from the given value each time the picker opens
  }, [visible, valueKey]);

  const chosen = (id: string) => (props.multiple ? many.includes(id) : one === id);
  const tap = (id: string) => {
    if (props.multiple) setMany((old) => (old.includes(id) ? old.filter((x) => x !== id) : [...old, id]));
    else setOne((old) => (old === id ? null : id));
  };
  const confirm = () => {
    if (props.multiple) props.onConfirm(many);
    else props.onConfirm(one);
    onClose();
  };

  return (
    <>
      <OverlayBack open={visible} close={onClose} />
      <Popup visible={visible} onMaskClick={onClose} bodyClassName="task-sheet picker-sheet">
        <div className="task-sheet-title">{title}</div>
        <div className="task-sheet-note">仅可选择当前项目的成员</div>
        <div className="picker-list">
          {members.length === 0 && <div className="picker-empty">项目暂无成员</div>}
          {members.map((member) => (
            <div key={member.userId} className="picker-row" onClick={() => tap(member.userId)}>
              <Avatar name={member.name || '?'} size={28} />
              <span className="picker-name">{member.name}</span>
              <Check on={chosen(member.userId)} />
            </div>
          ))}
          {!props.multiple && (
            <div className="picker-row" onClick={() => setOne(null)}>
              <span className="avatar avatar-none" style={{ width: 28, height: 28, fontSize: 15 }}>
                —
              </span>
              <span className="picker-name">清除负责人</span>
              <Check on={one === null} />
            </div>
          )}
        </div>
        <div className="task-sheet-buttons">
          <Button block fill="outline" onClick={onClose}>
            取消
          </Button>
          <Button block color="primary" onClick={confirm}>
            确定
          </Button>
        </div>
      </Popup>
    </>
  );
}
