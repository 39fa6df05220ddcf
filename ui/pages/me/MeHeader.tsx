// The Me page's own header: it reaches up under the window's top edge.
import type { User } from '../../auth/user';

export function MeHeader({ user }: { user: User | null }) {
  const initial = (user?.name?.trim()?.charAt(0) || '?').toUpperCase();
  return (
    <header className="me-header">
      <div className="me-avatar">
        {user?.avatar ? <img src={user.avatar} alt="" /> : <span>{initial}</span>}
      </div>
      <div className="me-name">{user?.name || '用户'}</div>
      <div className="me-email">{user?.email ?? ''}</div>
    </header>
  );
}
