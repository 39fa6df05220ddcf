// @vitest-environment jsdom
import { cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterEach, expect, it } from 'vitest';
import { AuthContext, type AuthState } from './AuthContext';
import { RedirectIfAuthed, RequireAuth } from './guards';

afterEach(cleanup);

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}

function renderAt(path: string, state: Pick<AuthState, 'user' | 'loading'>) {
  const value: AuthState = {
    ...state,
    restoring: state.loading,
    login: async () => ({ id: 1 }),
    logout: async () => {},
  };
  return render(
    <AuthContext.Provider value={value}>
      <MemoryRouter initialEntries={[path]}>
        <Where />
        <Routes>
          <Route path="/login" element={<RedirectIfAuthed>sign-in screen</RedirectIfAuthed>} />
          <Route path="/checkin" element={<RequireAuth>check-in screen</RequireAuth>} />
          <Route path="/task" element={<RequireAuth>task screen</RequireAuth>} />
        </Routes>
      </MemoryRouter>
    </AuthContext.Provider>,
  );
}

const signedIn = { id: 7, name: 'n' };

it.each([
  { path: '/task', loading: true, user: null, where: '/task', text: '加载中...' },
  { path: '/task', loading: false, user: signedIn, where: '/task', text: 'task screen' },
  { path: '/task', loading: false, user: null, where: '/login', text: 'sign-in screen' },
  { path: '/login', loading: true, user: null, where: '/login', text: '' },
  { path: '/login', loading: false, user: signedIn, where: '/checkin', text: 'check-in screen' },
  { path: '/login', loading: false, user: null, where: '/login', text: 'sign-in screen' },
])('$path while loading=$loading, user=$user → $where', ({ path, loading, user, where, text }) => {
  const view = renderAt(path, { loading, user });
  expect(screen.getByTestId('where').textContent).toBe(where);
  expect(view.container.textContent).toBe(where + text);
});
