import './PageHeader.css';

export function PageHeader({ title }: { title: string }) {
  return (
    <header className="page-header">
      <h1 className="page-header-title">{title}</h1>
    </header>
  );
}
