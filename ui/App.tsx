import { BrowserRouter } from 'react-router-dom';
import { AuthProvider } from './auth/AuthContext';
import { SyncBinding } from './lib/powersync/SyncBinding';
import { AppRoutes } from './routes';

// Router, then the session around the route table, so both live as long as
// the interface. The sync binding sits between the session and the routes.
export function App() {
  return (
    <BrowserRouter>
      <AuthProvider>
        <SyncBinding>
          <AppRoutes />
        </SyncBinding>
      </AuthProvider>
    </BrowserRouter>
  );
}
