// The archived tasks of a project: filtered by title words, kind, column and
// archive date, twenty at a time, each restorable or deletable for good.
import { Button, DatePicker, Dialog, Popup, SearchBar, Selector, Toast } from 'antd-mobile';
import { useCallback, useEffect, useRef, useState } from 'react';
import { taskApi, type ArchivedListParams, type BoardColumn, type TaskItem } from '../../../api/task';
import { toastError } from '../../../behaviours/errorMessage';
import { OverlayBack } from '../../../behaviours/OverlayBack';
import { LoadingLine } from '../../../components/LoadingLine';
import { kindColor } from '../../../lib/task';
import { columnsInOrder } from '../taskOrder';
import './archive.css';

export const ARCHIVE_PAGE_SIZE = 20;

export interface ArchiveFilters {
  keyword: string;
  kind: string;
  columnId: string;
  from: string;
  to: string;
}

export const NO_FILTERS: ArchiveFilters = { keyword: '', kind: '', columnId: '', from: '', to: '' };

/** The read of one page: only the filters that are set, and the cursor for a further page. */
export function pageRequest(filters: ArchiveFilters, cursor: string | null = null): ArchivedListParams {
  const request: ArchivedListParams = { limit: ARCHIVE_PAGE_SIZE };
  const keyword = filters.keyword.trim();
  if (keyword !== '') request.keyword = keyword;
  if (filters.kind !== '') request.kind = filters.kind;
  if (filters.columnId !== '') request.columnId = filters.columnId;
  if (filters.from !== '') request.from = filters.from;
  if (filters.to !== '') request.to = filters.to;
  if (cursor) request.cursor = cursor;
  return request;
}

export function deleteQuestion(task: TaskItem): string {
  const n = task.children?.length ?? 0;
  const title = task.title ?? '';
  return n > 0
    ? `彻底删除「${title}」？将一并删除 ${n} 条子任务，不可恢复。`
    : `彻底删除「${title}」？不可恢复。`;
}

function dayText(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

function dayDate(day: string): Date {
  if (!day) return new Date();
  const [y, m, d] = day.split('-').map(Number);
  return new Date(y, m - 1, d);
}

interface Props {
  project: { id: string; columns: readonly BoardColumn[]; taskKinds: readonly string[] };
  onClose(): void;
  /** Reload the project view. */
  onChanged(): void;
}

export function ArchivedTasks({ project, onClose, onChanged }: Props) {
  const [filters, setFilters] = useState<ArchiveFilters>(NO_FILTERS);
  const [items, setItems] = useState<TaskItem[] | null>(null);
  const [cursor, setCursor] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [picking, setPicking] = useState<'from' | 'to' | null>(null);
  // Reads overlap while the user types; only the newest first page may show.
  const seq = useRef(0);
  const filtersRef = useRef(filters);
  filtersRef.current = filters;

  const loadFirst = useCallback(
    async (shown: ArchiveFilters, clear: boolean) => {
      const mine = ++seq.current;
      if (clear) {
        setItems(null);
        setCursor(null);
      }
      setLoading(true);
      try {
        const page = await taskApi.archivedList(project.id, pageRequest(shown));
        if (mine !== seq.current) return;
        setItems(page.items);
        setCursor(page.nextCursor);
      } catch (e) {
        if (mine === seq.current) toastError(e, '加载失败');
      } finally {
        if (mine === seq.current) setLoading(false);
      }
    },
    [project.id],
  );

  useEffect(() => {
    void loadFirst(NO_FILTERS, true);
  }, [loadFirst]);

  const change = (patch: Partial<ArchiveFilters>) => {
    const next = { ...filtersRef.current, ...patch };
    filtersRef.current = next;
    setFilters(next);
    void loadFirst(next, true);
  };

  const loadMore = async () => {
    if (!cursor || loading) return;
    const mine = seq.current;
    setLoading(true);
    try {
      const page = await taskApi.archivedList(project.id, pageRequest(filtersRef.current, cursor));
      if (mine !== seq.current) return;
      setItems((shown) => [...(shown ?? []), ...page.items]);
      setCursor(page.nextCursor);
    } catch (e) {
      if (mine === seq.current) toastError(e, '加载失败');
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  };

  const restore = async (task: TaskItem) => {
    try {
      await taskApi.unarchive(task.id);
    } catch (e) {
      toastError(e, '恢复失败');
      return;
    }
    Toast.show({ content: '已恢复' });
    setItems((shown) => (shown ?? []).filter((t) => t.id !== task.id));
    onChanged();
    void loadFirst(filtersRef.current, false);
  };

  const remove = async (task: TaskItem) => {
    const confirmed = await Dialog.confirm({
      content: deleteQuestion(task),
      confirmText: '删除',
      cancelText: '取消',
    });
    if (!confirmed) return;
    try {
      await taskApi.remove(task.id);
    } catch (e) {
      toastError(e, '删除失败');
      return;
    }
    Toast.show({ content: '已删除' });
    setItems((shown) => (shown ?? []).filter((t) => t.id !== task.id));
    onChanged();
  };

  const columns = columnsInOrder(project.columns);
  const columnName = (id: string | null) => columns.find((c) => c.id === id)?.name ?? '';

  return (
    <>
      <OverlayBack open close={onClose} />
      <Popup
        visible
        position="right"
        onMaskClick={onClose}
        bodyClassName="archive-page"
        bodyStyle={{ width: '100%', height: '100%' }}
      >
        <div className="archive-bar">
          <span className="archive-back" role="button" aria-label="返回" onClick={onClose}>
            ‹
          </span>
          <span className="archive-title">已归档任务</span>
        </div>
        <div className="archive-body">
          <SearchBar
            className="archive-search"
            placeholder="搜索任务标题"
            value={filters.keyword}
            onChange={(keyword) => change({ keyword })}
            onClear={() => change({ keyword: '' })}
            onSearch={() => void loadFirst(filtersRef.current, false)}
            onBlur={() => void loadFirst(filtersRef.current, false)}
          />
          <Selector
            className="archive-kinds"
            columns={0}
            showCheckMark={false}
            options={[
              { label: '全部类型', value: '' },
              ...project.taskKinds.map((k) => ({ label: k, value: k })),
            ]}
            value={[filters.kind]}
            // A tap on the chosen option keeps it chosen.
            onChange={(value) => value.length > 0 && change({ kind: value[0] })}
          />
          <Selector
            className="archive-columns"
            columns={0}
            showCheckMark={false}
            options={[
              { label: '全部看板列', value: '' },
              ...columns.map((c) => ({ label: c.name ?? '', value: c.id })),
            ]}
            value={[filters.columnId]}
            onChange={(value) => value.length > 0 && change({ columnId: value[0] })}
          />
          <div className="archive-dates">
            <span>归档</span>
            <Button size="mini" className="archive-from" onClick={() => setPicking('from')}>
              {filters.from || '开始日期'}
            </Button>
            <span>~</span>
            <Button size="mini" className="archive-to" onClick={() => setPicking('to')}>
              {filters.to || '结束日期'}
            </Button>
            {(filters.from || filters.to) && (
              <a className="archive-clear" onClick={() => change({ from: '', to: '' })}>
                清除
              </a>
            )}
          </div>
          <div className="archive-results">
            {items === null ? (
              loading && <LoadingLine />
            ) : items.length === 0 ? (
              <div className="archive-empty">没有符合条件的归档任务</div>
            ) : (
              items.map((task) => (
                <div key={task.id} className="archive-card" data-task={task.id}>
                  <div className="archive-card-main">
                    <div className="archive-card-title">{task.title}</div>
                    <div className="archive-card-meta">
                      {task.kind && (
                        <span className="archive-kind" style={{ background: kindColor(task.kind) }}>
                          {task.kind}
                        </span>
                      )}
                      <span>{columnName(task.columnId)}</span>
                      <span>{`归档于 ${(task.archivedAt ?? '').slice(0, 10)}`}</span>
                    </div>
                  </div>
                  <div className="archive-card-actions">
                    <Button size="mini" color="primary" fill="outline" onClick={() => void restore(task)}>
                      恢复
                    </Button>
                    <Button size="mini" color="danger" fill="none" onClick={() => void remove(task)}>
                      删除
                    </Button>
                  </div>
                </div>
              ))
            )}
          </div>
          {cursor && (
            <Button
              block
              fill="outline"
              className="archive-more"
              loading={loading}
              onClick={() => void loadMore()}
            >
              加载更多
            </Button>
          )}
        </div>
      </Popup>
      <DatePicker
        visible={picking !== null}
        precision="day"
        value={dayDate(picking === 'to' ? filters.to : filters.from)}
        onClose={() => setPicking(null)}
        onConfirm={(date) => {
          const day = dayText(date);
          change(picking === 'to' ? { to: day } : { from: day });
          setPicking(null);
        }}
      />
    </>
  );
}
