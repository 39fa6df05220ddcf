import { Button, Checkbox, Toast } from 'antd-mobile';
import { useLayoutEffect, useRef, useState, type FormEvent } from 'react';
import { useAuth } from '../auth/AuthContext';
import { DEFAULT_EMAIL, DEFAULT_PASSWORD } from '../lib/buildConfig';
import { flushSync } from 'react-dom';
import {
  dropBootScreen,
  readBootForm,
  restoreBootFocus,
  whenBootScreenFree,
  type BootForm,
} from './bootScreen';
import './LoginPage.css';

export function LoginPage() {
  const { login } = useAuth();
  const [email, setEmail] = useState(DEFAULT_EMAIL);
  const [password, setPassword] = useState(DEFAULT_PASSWORD);
  const [remember, setRemember] = useState(true);
  const [error, setError] = useState('');
  const [running, setRunning] = useState(false);
  const formRef = useRef<HTMLFormElement>(null);
  const [takenOver, setTakenOver] = useState<BootForm | null>(null);

  // Take over index.html's static copy of this screen before the first paint
  // of this one, with whatever the user did there meanwhile. A take-over
  // that had to wait for the user happens in one go all the same: the copy
  // goes, and the real form with the values and the focus comes, in one task.
  useLayoutEffect(() => {
    let waited = false;
    const cancel = whenBootScreenFree(() => {
      const boot = readBootForm();
      dropBootScreen();
      if (!boot) return;
      const carryOver = () => {
        setEmail(boot.email);
        setPassword(boot.password);
        setRemember(boot.remember);
        setTakenOver(boot);
      };
      if (waited) flushSync(carryOver);
      else carryOver();
    });
    waited = true;
    return cancel;
  }, []);

  // Once those values are rendered (still before the paint): the caret, and
  // a submit made on the static copy, which sends them.
  useLayoutEffect(() => {
    if (!takenOver || !formRef.current) return;
    restoreBootFocus(formRef.current, takenOver.focus);
    if (takenOver.submitted) formRef.current.requestSubmit();
  }, [takenOver]);

  // The browser's own validation (required, e-mail syntax) runs before this.
  const onSubmit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (running) return;
    setError('');
    setRunning(true);
    try {
      await login(email.trim(), password, remember);
      Toast.show({ icon: 'success', content: '登录成功' });
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setRunning(false);
    }
  };

  return (
    <div className="login-page">
      <div className="login-column">
        <div className="login-title">Tessel</div>
        <div className="login-subtitle">登录后继续</div>
        <form className="login-card" onSubmit={onSubmit} ref={formRef}>
          {error && (
            <div className="login-error" role="alert">
              {error}
            </div>
          )}
          <label className="login-field">
            <span className="login-label">邮箱</span>
            <input
              className="login-input"
              type="email"
              name="email"
              autoComplete="username"
              placeholder="请输入邮箱"
              required
              value={email}
              onChange={(e) => setEmail(e.target.value)}
            />
          </label>
          <label className="login-field">
            <span className="login-label">密码</span>
            <input
              className="login-input"
              type="password"
              name="password"
              autoComplete="current-password"
              placeholder="请输入密码"
              required
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </label>
          <Checkbox className="login-remember" checked={remember} onChange={setRemember}>
            记住登录 (7 天免登录)
          </Checkbox>
          <Button
            type="submit"
            block
            size="large"
            color="primary"
            loading={running}
            loadingText="登录中"
            disabled={running}
          >
            登录
          </Button>
          <div className="login-hint">
            <div>默认账号: {DEFAULT_EMAIL}</div>
            <div>首次登录后请尽快修改密码</div>
          </div>
        </form>
      </div>
    </div>
  );
}
