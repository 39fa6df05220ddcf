// The "我" tab: the account, the UI bundle's updates, the data export and
// the host's version.
import { useEffect, useState } from 'react';
import { useAuth } from '../auth/AuthContext';
import { invoke, isInHost } from '../lib/host';
import { AccountCard } from './me/AccountCard';
import { ExportRow } from './me/ExportRow';
import { MeHeader } from './me/MeHeader';
import { UpdateCard } from './me/UpdateCard';
import { UpdateHistory } from './me/UpdateHistory';
import { useOtaUpdate } from './me/useOtaUpdate';
import './MePage.css';

function useShellVersion(): string {
  const [version, setVersion] = useState('');
  useEffect(() => {
    if (!isInHost()) return;
    let live = true;
    invoke<string>('plugin:app|version').then(
      (answer) => {
        if (live && typeof answer === 'string') setVersion(answer);
      },
      (error: unknown) => console.warn('[shell] getVersion failed:', error),
    );
    return () => {
      live = false;
    };
  }, []);
  return version;
}

export function MePage() {
  const { user } = useAuth();
  const update = useOtaUpdate();
  const shellVersion = useShellVersion();

  useEffect(() => {
    document.body.classList.add('me-safe-top');
    return () => document.body.classList.remove('me-safe-top');
  }, []);

  return (
    <div className="me-page">
      <MeHeader user={user} />
      <UpdateCard update={update} />
      <UpdateHistory />
      <ExportRow />
      <AccountCard />
      <div className="me-shell-version">外壳 v{shellVersion || '—'}</div>
    </div>
  );
}
