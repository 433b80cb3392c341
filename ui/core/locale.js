import { invoke } from './host.js';
import { resolveLocale, updateTrayLocale } from './settings.js';
import { selectLanguage } from './i18n.js';

// Selects the interface language from the settings and follows its changes;
// the tray is retitled whenever the language is worked out from the system or changed.
export async function startLocale(i18n, service) {
  const stored = await service.get('locale');
  const resolved = resolveLocale(stored, 'en');
  const unlisten = service.onKeyChange('locale', (value) => {
    const next = resolveLocale(value, 'en');
    selectLanguage(i18n, next).catch((err) => console.error('language load err', err));
    updateTrayLocale(next).catch((err) => console.error('update_tray_locale err', err));
  });
  await selectLanguage(i18n, resolved);
  if (stored === 'auto') {
    await updateTrayLocale(resolved).catch((err) => console.error('update_tray_locale err', err));
  }
  return unlisten;
}

// Settings window only: hands every settings change to the host's own listeners.
export function relaySettingsChanges(service) {
  return service.onChange((key, value) => {
    const payload = JSON.stringify({ path: 'settings.json', key, value });
    invoke('trigger_global', { event: 'store://change', payload })
      .then((reply) => console.log('trigger_global', reply))
      .catch((err) => console.error('trigger_global err', err));
  });
}
