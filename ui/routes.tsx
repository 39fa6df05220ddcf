import { lazy, Suspense } from 'react';
import { Navigate, Route, Routes } from 'react-router-dom';
import { getToken } from './api/sessionValues';
import { RedirectIfAuthed, RequireAuth } from './auth/guards';
import { LoginPage } from './pages/LoginPage';

// The signed-in landing (the shell and the check-in tab) is a chunk of its
// own, so a start on the sign-in screen neither loads nor runs it. With a
// stored session it starts loading at once, beside the session check, which
// takes longer. A failed early load is left to the render's own attempt.
const loadShell = () => import('./layouts/MobileShell');
const loadCheckin = () => import('./pages/checkin/CheckinPage');
if (getToken() !== '') {
  loadShell().catch(() => {});
  loadCheckin().catch(() => {});
}
const MobileShell = lazy(() => loadShell().then((module) => ({ default: module.MobileShell })));
const CheckinPage = lazy(() => loadCheckin().then((module) => ({ default: module.CheckinPage })));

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
            <Suspense fallback={null}>
              <MobileShell />
            </Suspense>
          </RequireAuth>
        }
      >
        <Route path="/" element={<Navigate to="/checkin" replace />} />
        <Route
          path="/checkin"
          element={
            <Suspense fallback={null}>
              <CheckinPage />
            </Suspense>
          }
        />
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
