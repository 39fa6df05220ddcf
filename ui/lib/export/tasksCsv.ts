// The tasks as a CSV table for spreadsheets: RFC 4180 quoting, and a cell
// that a spreadsheet would run as a formula is kept as text.

export interface CsvTaskRow {
  project: string;
  column: string;
  number: number | null;
  title: string;
  parentId: string | null;
  status: string | null;
  kind: string | null;
  markDate: string | null;
  doneAt: string | null;
  archived: boolean;
  createdAt: string | null;
  id: string;
}

export const TASK_CSV_HEADER = [
  '项目',
  '列',
  '编号',
  '标题',
  '父任务',
  '状态',
  '类型',
  '日期',
  '完成时间',
  '已归档',
  '创建时间',
  'ID',
];

/** One cell: quoted when it holds a comma, quote or line break; "=1+1" and the like become text. */
export function csvCell(value: string | number | boolean | null): string {
  let text = value === null ? '' : typeof value === 'boolean' ? (value ? '是' : '否') : String(value);
  if (/^[=+\-@\t\r]/.test(text)) text = `'${text}`;
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** The table with a header line; lines end in CRLF, and a BOM tells spreadsheets it is UTF-8. */
export function tasksToCsv(rows: CsvTaskRow[]): string {
  const lines = [TASK_CSV_HEADER.map(csvCell).join(',')];
  for (const row of rows) {
    lines.push(
      [
        row.project,
        row.column,
        row.number,
        row.title,
        row.parentId,
        row.status,
        row.kind,
        row.markDate,
        row.doneAt,
        row.archived,
        row.createdAt,
        row.id,
      ]
        .map(csvCell)
        .join(','),
    );
  }
  return `\uFEFF${lines.join('\r\n')}\r\n`;
}
