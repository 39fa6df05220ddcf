import { lazy, Suspense, useLayoutEffect } from 'react';
import { Navigate, Route, Routes, useLocation } from 'react-router-dom';
import { RedirectIfAuthed, RequireAuth } from './auth/guards';
import { MobileShell } from './layouts/MobileShell';
import { CheckinPage } from './pages/checkin/CheckinPage';
import { isLandingPath } from './pages/checkin/landingReads';
import { dropLandingSnapshot } from './lib/landingSnapshot';
import { LoginPage } from './pages/LoginPage';

// The task tab loads with its first visit, not with the first screen.
const TaskPage = lazy(() => import('./pages/task/TaskPage'));

// One element for the three task routes, so the tab keeps its state between them.
const taskPage = (
  <Suspense fallback={null}>
    <TaskPage />
  </Suspense>
);

// The economic tab and its charts load on first visit, not with the first screen.
const MacroPage = lazy(() =>
  import('./pages/macro/MacroPage').then((module) => ({ default: module.MacroPage })),
);
const MonitorPage = lazy(() =>
  import('./pages/monitor/MonitorPage').then((module) => ({ default: module.MonitorPage })),
);
const ServerDetailPage = lazy(() =>
  import('./pages/monitor/servers/ServerDetailPage').then((module) => ({
    default: module.ServerDetailPage,
  })),
);

// The Me tab (updates, export) is rarely the first screen: it loads on first visit.
const MePage = lazy(() => import('./pages/MePage').then((module) => ({ default: module.MePage })));

export function AppRoutes() {
  // The landing's early copy stands only for the landing (signed in, on the check-in tab).
  const { pathname } = useLocation();
  useLayoutEffect(() => {
    if (!isLandingPath(pathname)) dropLandingSnapshot();
  }, [pathname]);

  return (
    <Routes>
      <Route
        path="/login"
        element={
          <RedirectIfAuthed>
            <LoginPage />
          </RedirectIfAuthed>
        }
      />
      <Route
        element={
          <RequireAuth>
            <MobileShell />
          </RequireAuth>
        }
      >
        <Route path="/" element={<Navigate to="/checkin" replace />} />
        <Route path="/checkin" element={<CheckinPage />} />
        <Route path="/task" element={taskPage} />
        <Route path="/task/list" element={taskPage} />
        <Route path="/task/:pid" element={taskPage} />
        <Route path="/macro" element={<Navigate to="/macro/news" replace />} />
        <Route
          path="/macro/*"
          element={
            <Suspense fallback={null}>
              <MacroPage />
            </Suspense>
          }
        />
        <Route
          path="/monitor"
          element={
            <Suspense fallback={null}>
              <MonitorPage />
            </Suspense>
          }
        />
        <Route
          path="/monitor/server/:uuid"
          element={
            <Suspense fallback={null}>
              <ServerDetailPage />
            </Suspense>
          }
        />
        <Route
          path="/me"
          element={
            <Suspense fallback={null}>
              <MePage />
            </Suspense>
          }
        />
      </Route>
      <Route path="*" element={<Navigate to="/checkin" replace />} />
    </Routes>
  );
}
