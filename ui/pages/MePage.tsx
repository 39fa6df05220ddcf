import { Toast } from 'antd-mobile';
import { useNavigate } from 'react-router-dom';
import { useAuth } from '../auth/AuthContext';
import './MePage.css';

/** For now only the account and sign-out; the update card comes with the update module. */
export function MePage() {
  const { user, logout } = useAuth();
  const navigate = useNavigate();

  const onSignOut = async () => {
    if (!window.confirm('确定退出登录?')) return;
    await logout();
    Toast.show({ icon: 'success', content: '已退出' });
    navigate('/login', { replace: true });
  };

  return (
    <div className="me-page">
      <div className="me-account">
        <div className="me-name">{user?.name || '用户'}</div>
        <div className="me-email">{user?.email}</div>
      </div>
      <button type="button" className="me-sign-out" onClick={onSignOut}>
        退出登录
      </button>
    </div>
  );
}
