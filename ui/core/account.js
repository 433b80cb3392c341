// The account operations: sign in, launch, the periodic re-check and sign out.
// The sign-in state is the pair token/user in the settings, shared by every window.
import { invoke, appWindow } from './host.js';
import { post } from './cloud.js';
import { setSettings } from './settings.js';
import { CustomErr, ChainBreakErr } from './errors.js';
import { getPageStore } from './pageStore.js';

export const RECHECK_INTERVAL_MS = 600000;

let labelPromise = null;

function windowLabel() {
  if (!labelPromise) {
    labelPromise = appWindow.label().catch((err) => {
      labelPromise = null;
      throw err;
    });
  }
  return labelPromise;
}

// For tests that switch windows.
export function forgetWindowLabel() {
  labelPromise = null;
}

export function signOutLocally() {
  return setSettings({ token: '', user: null });
}

export function accountType(username) {
  return String(username).includes('@') ? 'email' : 'mobile';
}

export async function login(username, password) {
  const reply = await post('user/login', { username, password, type: accountType(username) });
  if (reply.code !== 1) throw new CustomErr(reply.msg);
  await setSettings({ token: reply.data.token, user: reply.data.user });
  return reply.data;
}

export async function launch(source) {
  const reply = await post('user/launch', { source });
  const data = reply.data || {};
  if (reply.code === 1) {
    if (data.token) await setSettings({ token: data.token, user: data.user });
    return reply;
  }
  if (reply.code === 3) {
    if (data.relaunch === true) {
      await signOutLocally();
      await invoke('show_window', { label: 'settings' });
    }
    throw new CustomErr(reply.msg || '');
  }
  throw new ChainBreakErr(reply.msg);
}

export async function logout() {
  const reply = await post('user/logout');
  if (reply.code !== 1) throw new CustomErr(reply.msg);
  await signOutLocally();
  return reply;
}

// At most one re-check per window in ten minutes, only in the main and quick windows.
// Failures change nothing and show nothing.
// The guard lives in the window's page store; without one no re-check is made.
export async function recheckUser(token, skip) {
  const pageStore = getPageStore();
  if (!token || skip || !pageStore) return;
  if (pageStore.state.app.isUserChecked) return;
  let label;
  try {
    label = await windowLabel();
  } catch {
    return;
  }
  if (label !== 'main' && label !== 'quick') return;
  if (pageStore.state.app.isUserChecked) return;
  const store = pageStore;
  store.commit('app/setUserChecked', true);
  setTimeout(() => store.commit('app/setUserChecked', false), RECHECK_INTERVAL_MS);
  try {
    const reply = await post('user/check');
    if (reply && reply.data && reply.data.logout === true) await signOutLocally();
  } catch {
    // a failed re-check is ignored
  }
}
