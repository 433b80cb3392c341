// The real X pointer, driven with xdotool: presses, moves and clicks that go through the X server,
// GDK and the window manager (or its absence) like a person's, unlike WebDriver's synthesized input.
import { execFile } from 'node:child_process';
import { sleep, waitFor } from './webdriver.mjs';

export function xdotool(...args) {
  return new Promise((resolve, reject) => {
    execFile('xdotool', args.map(String), (err, stdout) => (err ? reject(err) : resolve(stdout)));
  });
}

// Where a window's page sits on the screen: the pointer is moved over the window and the page
// reports the difference between the screen and page coordinates of that motion.
export async function pageOrigin(app, label) {
  const rect = await (await app.in(label)).rect();
  await app.run(
    label,
    `window.__e2eOrigin = null;
     window.addEventListener('mousemove', (e) => { window.__e2eOrigin = { x: e.screenX - e.clientX, y: e.screenY - e.clientY }; }, { once: true });`,
  );
  const x = Math.round(rect.x + rect.width / 2);
  const y = Math.round(rect.y + rect.height / 2);
  await xdotool('mousemove', x, y);
  await xdotool('mousemove', x + 3, y + 3);
  return waitFor(() => app.run(label, 'return window.__e2eOrigin;'), { what: `page origin of ${label}` });
}

// Screen point of a page point of a window.
export async function screenPoint(app, label, point) {
  const origin = await pageOrigin(app, label);
  return { x: Math.round(origin.x + point.x), y: Math.round(origin.y + point.y) };
}

// Presses the primary button at `from`, moves by (dx, dy) in steps, releases.
export async function dragBy(from, dx, dy, steps = 5) {
  await xdotool('mousemove', from.x, from.y);
  await xdotool('mousedown', 1);
  for (let i = 1; i <= steps; i++) {
    await sleep(60);
    await xdotool('mousemove', Math.round(from.x + (dx * i) / steps), Math.round(from.y + (dy * i) / steps));
  }
  await sleep(200);
  await xdotool('mouseup', 1);
  await sleep(200);
}

export async function doubleClickAt(at) {
  await xdotool('mousemove', at.x, at.y);
  await xdotool('click', '--repeat', 2, '--delay', 80, 1);
  await sleep(200);
}

// Without a window manager the last mapped window stays on top wherever it is: WebDriver's own
// blank window is moved off the screen so that it never takes the pointer from the app's windows.
export async function moveDriverWindowAside(app) {
  const known = new Set(Object.values(app.windows));
  for (const handle of await app.session.handles()) {
    if (known.has(handle)) continue;
    await app.session.switchTo(handle);
    app.current = handle;
    await app.session.setRect({ x: 4000, y: 4000 });
  }
}
