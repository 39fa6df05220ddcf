import { Dialog, Input, Toast } from 'antd-mobile';
import { useEffect, useState } from 'react';
import { mihomeApi, type SensorDevice } from '../../../api/monitor';
import { toastError } from '../../../behaviours/errorMessage';

/** "编辑别名": a display name kept by this app only; empty clears it. */
export function AliasDialog({
  visible,
  device,
  onClose,
  onSaved,
}: {
  visible: boolean;
  device: SensorDevice;
  onClose: () => void;
  onSaved: () => void;
}) {
  const [text, setText] = useState('');
  useEffect(() => {
    if (visible) setText(device.alias ?? device.name);
  }, [visible, device.alias, device.name]);

  const save = async () => {
    onClose();
    try {
      await mihomeApi.setAlias(device.did, text.trim());
      Toast.show({ icon: 'success', content: '已保存' });
      onSaved();
    } catch (failure) {
      toastError(failure, '保存失败');
    }
  };

  return (
    <Dialog
      visible={visible}
      // Outside the top tabs, whose hidden panes would hide it too.
      getContainer={() => document.body}
      title="编辑别名"
      content={<Input value={text} onChange={setText} placeholder="别名（仅本应用展示）" clearable />}
      actions={[
        [
          { key: 'cancel', text: '取消', onClick: onClose },
          { key: 'save', text: '保存', bold: true, onClick: () => void save() },
        ],
      ]}
      onClose={onClose}
    />
  );
}
