import { describe, expect, it } from 'vitest';
import { csvCell, tasksToCsv, type CsvTaskRow } from './tasksCsv';

describe('csvCell', () => {
  it.each([
    ['plain', '买菜', '买菜'],
    ['comma', 'a,b', '"a,b"'],
    ['quote', 'say "hi"', '"say ""hi"""'],
    ['line break', 'one\ntwo', '"one\ntwo"'],
    ['formula', '=HYPERLINK("x")', `"'=HYPERLINK(""x"")"`],
    ['plus and minus', '-1', "'-1"],
    ['null', null, ''],
    ['number', 42, '42'],
    ['boolean', true, '是'],
  ] as const)('%s', (_name, value, cell) => {
    expect(csvCell(value)).toBe(cell);
  });
});

it('writes a header and one CRLF line per task after a BOM', () => {
  const row: CsvTaskRow = {
    project: '个人',
    column: '待办',
    number: 3,
    title: '写报告, 周五前',
    parentId: null,
    status: 'todo',
    kind: null,
    markDate: '2026-03-10',
    doneAt: null,
    archived: false,
    createdAt: '2026-03-01T00:00:00.000Z',
    id: 'a1',
  };
  const text = tasksToCsv([row]);
  expect(text.startsWith('\uFEFF项目,列,编号,标题,')).toBe(true);
  expect(text.split('\r\n')).toEqual([
    '\uFEFF项目,列,编号,标题,父任务,状态,类型,日期,完成时间,已归档,创建时间,ID',
    '个人,待办,3,"写报告, 周五前",,todo,,2026-03-10,,否,2026-03-01T00:00:00.000Z,a1',
    '',
  ]);
});
