// Status and retention values with their labels, in the order screens offer them.

export const STATUS_OPTIONS = ['todo', 'doing', 'done'] as const;
export type TaskStatus = (typeof STATUS_OPTIONS)[number];

export const STATUS_LABEL: Record<TaskStatus, string> = {
  todo: '未开始',
  doing: '执行中',
  done: '完成',
};

export const RETENTION_OPTIONS = ['never', 'today', '3d', 'week', 'month', 'forever'] as const;
export type Retention = (typeof RETENTION_OPTIONS)[number];

export const RETENTION_LABEL: Record<Retention, string> = {
  never: '永不显示',
  today: '当天',
  '3d': '3 天',
  week: '本周',
  month: '本月',
  forever: '永久显示',
};

export function isTaskStatus(value: unknown): value is TaskStatus {
  return (STATUS_OPTIONS as readonly unknown[]).includes(value);
}

export function isRetention(value: unknown): value is Retention {
  return (RETENTION_OPTIONS as readonly unknown[]).includes(value);
}
