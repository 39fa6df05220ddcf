// "导出数据": the user's habits, checklists and task projects as one JSON
// file, or the tasks as a CSV table.
import { ActionSheet, List, Toast } from 'antd-mobile';
import { useState } from 'react';
import { collectExport, taskRowsOf } from '../../lib/export/collectExport';
import { saveTextFile } from '../../lib/export/saveExport';
import { tasksToCsv } from '../../lib/export/tasksCsv';

function dayStamp(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}${pad(now.getMonth() + 1)}${pad(now.getDate())}`;
}

type Format = 'json' | 'csv';

export function ExportRow() {
  const [choosing, setChoosing] = useState(false);
  const [running, setRunning] = useState(false);

  const run = async (format: Format) => {
    setChoosing(false);
    if (running) return;
    setRunning(true);
    try {
      const now = new Date();
      const data = await collectExport(now);
      const outcome =
        format === 'json'
          ? await saveTextFile(
              `tessel-export-${dayStamp(now)}.json`,
              JSON.stringify(data, null, 2),
              'application/json',
            )
          : await saveTextFile(`tessel-tasks-${dayStamp(now)}.csv`, tasksToCsv(taskRowsOf(data)), 'text/csv');
      if (outcome.saved) Toast.show({ icon: 'success', content: '已导出' });
    } catch (failure) {
      const message = failure instanceof Error ? failure.message : '';
      Toast.show({ icon: 'fail', content: `导出失败: ${message}` });
    } finally {
      setRunning(false);
    }
  };

  return (
    <>
      <List className="me-card">
        <List.Item
          onClick={() => setChoosing(true)}
          disabled={running}
          extra={running ? '导出中…' : undefined}
          description="习惯与打卡记录、清单、任务项目与任务"
        >
          导出数据
        </List.Item>
      </List>
      <ActionSheet
        visible={choosing}
        onClose={() => setChoosing(false)}
        cancelText="取消"
        actions={[
          { key: 'json', text: '全部数据 (JSON)', onClick: () => void run('json') },
          { key: 'csv', text: '任务表格 (CSV)', onClick: () => void run('csv') },
        ]}
      />
    </>
  );
}
