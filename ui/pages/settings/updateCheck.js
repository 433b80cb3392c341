// The update check of the settings page: the decision from two versions, and the dialog run.
import parse from 'semver/functions/parse.js';
import gt from 'semver/functions/gt.js';

// null when either version is not a semantic version; else whether to go on and whether the
// update is forced (a new major number). Automatic checks go on for a new major or minor
// number only, manual checks for any newer version.
export function updateDecision(current, next, manual) {
  const from = parse(current);
  const to = parse(next);
  if (!from || !to) return null;
  const forced = to.major > from.major;
  const needed = forced || (to.major === from.major && to.minor > from.minor);
  return { go: manual ? gt(to, from) : needed, forced };
}

// deps: {app, updater, dialog, t, log, setBusy}. Resolves with what happened: 'latest',
// 'skipped', 'unparsable', 'declined', 'exit', 'installed', 'not-restarted' or 'error'.
export async function runUpdateCheck(manual, { app, updater, dialog, t, log = console, setBusy = () => {} }) {
  setBusy(true);
  try {
    const current = await app.version();
    const found = await updater.check();
    const latest = () => dialog.message(`${t('settings.update_is_latest')}\nv${current} ${t('settings.update_is_latest_1')}`);
    if (!found || !found.available) {
      if (manual) await latest();
      return 'latest';
    }
    const decision = updateDecision(current, found.version, manual);
    if (!decision) return 'unparsable';
    if (!decision.go) {
      // A manual check that finds nothing newer than this build says so.
      if (manual) await latest();
      return manual ? 'latest' : 'skipped';
    }

    const title = `${t('settings.update_title')} v${found.version}`;
    const notes = found.body ? String(found.body) : '';
    if (decision.forced) {
      const ok = await dialog.confirm(`${notes}\n\n${t('settings.update_ask_force')}`, { title });
      if (!ok) {
        // The host ends the process; this promise never settles, so it is not awaited.
        app.exit({ code: 0 });
        return 'exit';
      }
    } else if (!(await dialog.ask(`${notes}\n\n${t('settings.update_ask')}`, { title }))) {
      return 'declined';
    }
    await updater.install();
    const restart = await dialog.ask(t('settings.update_restart_ask'), { title: t('settings.update_restart_title') });
    if (!restart) return 'not-restarted';
    await app.relaunch();
    return 'installed';
  } catch (err) {
    log.error('update check err', err);
    return 'error';
  } finally {
    setBusy(false);
  }
}
