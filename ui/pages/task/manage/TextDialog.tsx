// A centred dialog with one text field: "取消" and a bold confirm button.
// The caller decides whether it closes after the confirm.
import { Dialog, Input } from 'antd-mobile';
import { OverlayBack } from '../../../behaviours/OverlayBack';

interface Props {
  visible: boolean;
  title: string;
  value: string;
  placeholder?: string;
  maxLength?: number;
  confirmText: string;
  className?: string;
  onChange(value: string): void;
  onConfirm(): void;
  onClose(): void;
}

export function TextDialog(props: Props) {
  const { visible, title, value, placeholder, maxLength, confirmText, onChange, onConfirm, onClose } = props;
  return (
    <>
      <OverlayBack open={visible} close={onClose} />
      <Dialog
        visible={visible}
        title={title}
        onClose={onClose}
        content={
          <Input
            className={`manage-field ${props.className ?? ''}`}
            placeholder={placeholder}
            maxLength={maxLength}
            value={value}
            onChange={onChange}
            onEnterPress={onConfirm}
            autoFocus
          />
        }
        actions={[
          [
            { key: 'cancel', text: '取消', onClick: onClose },
            { key: 'confirm', text: confirmText, bold: true, onClick: onConfirm },
          ],
        ]}
      />
    </>
  );
}
