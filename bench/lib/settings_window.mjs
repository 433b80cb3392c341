// Opens the settings window of a running copy as a user does: a click on "Settings" at the foot of
// the main window's sidebar (xdotool, on the display of this process). The main window is the one
// visible window at least 900 pixels wide (its default size is 960x706; the quick and settings
// windows are narrower); the button sits 61 pixels in from its left edge and 44 up from its foot.
import { execFileSync } from 'node:child_process';

export function clickSettings() {
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '.']).toString().trim().split('\n');
  for (const id of ids) {
    const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id]).toString();
    const width = Number(/WIDTH=(\d+)/.exec(geometry)[1]);
    const height = Number(/HEIGHT=(\d+)/.exec(geometry)[1]);
    if (width < 900) continue;
    execFileSync('xdotool', ['mousemove', '--window', id, '61', String(height - 44), 'click', '1']);
    return;
  }
  throw new Error('no main window to open the settings from');
}
