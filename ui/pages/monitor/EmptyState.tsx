import { Empty } from 'antd-mobile';

/** The empty state of a monitoring view, with `space` px above and below. */
export function EmptyState({ text, space = 24 }: { text: string; space?: number }) {
  return <Empty description={text} style={{ padding: `${space}px 0` }} />;
}
