import { PageHeader } from '../components/PageHeader';
import './PlaceholderPage.css';

/** A tab whose screen is not built yet: its header and a plain note. */
export function PlaceholderPage({ title }: { title: string }) {
  return (
    <>
      <PageHeader title={title} />
      <div className="placeholder-page">{title}页面建设中</div>
    </>
  );
}
