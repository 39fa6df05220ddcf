// User id, sign-up date and sign-out.
import { List, Toast } from 'antd-mobile';
import { useNavigate } from 'react-router-dom';
import { useAuth } from '../../auth/AuthContext';

function signUpDate(createdAt: string | undefined): string {
  if (!createdAt) return '-';
  const date = new Date(createdAt);
  return Number.isNaN(date.getTime()) ? '-' : date.toLocaleDateString();
}

export function AccountCard() {
  const { user, logout } = useAuth();
  const navigate = useNavigate();

  const onSignOut = async () => {
    if (!window.confirm('确定退出登录?')) return;
    await logout();
    Toast.show({ icon: 'success', content: '已退出' });
    navigate('/login', { replace: true });
  };

  return (
    <List className="me-card">
      <List.Item extra={`#${user?.id ?? '-'}`}>用户 ID</List.Item>
      <List.Item extra={signUpDate(user?.createdAt)}>注册时间</List.Item>
      <List.Item arrowIcon={false} onClick={onSignOut} className="me-sign-out">
        退出登录
      </List.Item>
    </List>
  );
}
