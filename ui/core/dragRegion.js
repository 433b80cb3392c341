// Window drag regions: elements marked `data-drag-region` move the window like a title bar.
// Pressing the primary button on a region (not on a control inside it) and moving the pointer a
// few pixels hands the move to the host, which gives it to the window manager; a double click
// does what the desktop does on a title bar. A region marked data-drag-region="false" opts out.
// Handlers of the page run first: a press or double click whose default they prevented (an image
// pan, a file dialog on double click) is theirs.

// Pointer travel, in CSS pixels, before a press becomes a move (a click may jitter a little).
export const DRAG_THRESHOLD = 4;

// Whatever the user presses to operate, type, select or drag inside the page.
const CONTROLS = [
  'a[href]',
  'button',
  'input',
  'textarea',
  'select',
  'option',
  'label',
  'summary',
  'video',
  'audio',
  '[contenteditable]:not([contenteditable="false"])',
  '[draggable="true"]',
  '.useselect',
  '[data-control]',
  '[data-no-drag]',
  '[role="button"]',
  '[role="link"]',
  '[role="switch"]',
  '[role="checkbox"]',
  '[role="radio"]',
  '[role="slider"]',
  '[role="textbox"]',
  '[role="combobox"]',
  '[role="listbox"]',
  '[role="option"]',
  '[role="menuitem"]',
  '[role="tab"]',
].join(',');

// The drag region a press on `target` belongs to, or null when a control lies in between. An
// element that is itself marked as a region is never taken for a control.
export function dragRegionOf(target) {
  for (let el = target; el && el.nodeType === 1; el = el.parentElement) {
    if (el.hasAttribute('data-drag-region')) return el.getAttribute('data-drag-region') === 'false' ? null : el;
    if (el.matches(CONTROLS)) return null;
  }
  return null;
}

// A press on an element's own scroll bar lies outside its client box.
function onScrollBar(event) {
  const el = event.target;
  if (!el || typeof el.clientWidth !== 'number' || typeof event.offsetX !== 'number') return false;
  const scrolls = el.scrollHeight > el.clientHeight || el.scrollWidth > el.clientWidth;
  return scrolls && (event.offsetX >= el.clientWidth || event.offsetY >= el.clientHeight);
}

const isRegionEvent = (event) => !event.defaultPrevented && dragRegionOf(event.target) !== null;

// host: { startDrag() -> Promise, titleBarAction() -> Promise }. Returns the uninstall function.
export function installDragRegions(win, host, log = console) {
  let pressed = null; // {x, y} of a primary press on a region, until it moves, ends or is dropped
  let moving = false; // a move began: the click that the ended press makes is not a click

  const onMouseDown = (event) => {
    pressed = null;
    moving = false;
    if (event.button !== 0 || !isRegionEvent(event) || onScrollBar(event)) return;
    pressed = { x: event.screenX, y: event.screenY };
  };
  const onMouseMove = (event) => {
    if (!pressed) return;
    if ((event.buttons & 1) === 0) {
      pressed = null;
      return;
    }
    if (Math.hypot(event.screenX - pressed.x, event.screenY - pressed.y) < DRAG_THRESHOLD) return;
    pressed = null;
    moving = true;
    host.startDrag().catch((err) => log.error('window drag err', err));
  };
  const drop = () => (pressed = null);
  const onClick = (event) => {
    if (!moving) return;
    moving = false;
    event.stopPropagation();
    event.preventDefault();
  };
  const onDoubleClick = (event) => {
    pressed = null;
    if (event.button !== 0 || !isRegionEvent(event)) return;
    host.titleBarAction().catch((err) => log.error('title bar action err', err));
  };

  const listeners = [
    ['click', onClick, true],
    ['mousedown', onMouseDown],
    ['mousemove', onMouseMove],
    ['mouseup', drop],
    ['dragstart', drop],
    ['blur', drop],
    ['dblclick', onDoubleClick],
  ];
  for (const [name, handler, capture] of listeners) win.addEventListener(name, handler, Boolean(capture));
  return () => {
    for (const [name, handler, capture] of listeners) win.removeEventListener(name, handler, Boolean(capture));
  };
}
