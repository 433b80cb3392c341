// The settings the quick window follows, read as soon as its route starts to load: its first run
// waits for them, and the page's code takes longer to load than the host takes to answer. Part of
// the start-up bundle (the router starts the read), so it imports nothing of the page.
import { settings } from '../../core/settings.js';
import { readSettingsAhead } from '../../core/settingsAhead.js';
import { markStart } from '../../core/startMarks.js';

// Settings the page follows, with its own value until the store answers.
export const MIRRORED_DEFAULTS = {
  should_offline: false,
  should_copy_result: true,
  should_pop_window: true,
  should_parse_img_class: false,
  should_compose_text: true,
  should_window_pin: false,
  should_img_display: true,
  should_tray_loading: true,
  should_show_btn_tips: true,
  export_file_name_format: '',
  ocr_text_lang: 'zh-Hans,zh-Hant,en-US',
};

let ahead = null;

export function readQuickSettingsAhead(service = settings) {
  if (ahead) return;
  ahead = readSettingsAhead(service, Object.keys(MIRRORED_DEFAULTS));
  ahead.answered.then(() => markStart('settings-read'));
}

// What was read ahead, once; null when nothing was (the page reads the settings itself).
export function takeQuickSettingsAhead() {
  const taken = ahead;
  ahead = null;
  return taken;
}
