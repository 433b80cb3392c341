import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest';
import { DRAG_THRESHOLD, dragRegionOf, installDragRegions } from './dragRegion.js';

// A page with a region holding every kind of control, a nested opt-out and a region-marked
// control (like the quick window's image placeholder).
const PAGE = `
  <div id="outside"><span id="outside-text">x</span></div>
  <aside id="region" data-drag-region>
    <p id="text">plain <b id="bold">text</b></p>
    <a id="link" href="/x"><span id="link-label">link</span></a>
    <button id="button"><i id="button-icon"></i></button>
    <input id="input" /><textarea id="area"></textarea><select id="select"></select>
    <div id="editor" contenteditable="true"><p id="editor-line">e</p></div>
    <div id="readonly" contenteditable="false">r</div>
    <div id="selectable" class="useselect"><p id="selectable-line">s</p></div>
    <i id="icon" data-control="copy"></i>
    <div id="switch" role="switch"><span id="switch-core"></span></div>
    <div id="tile" draggable="true"><img id="tile-img" /></div>
    <div id="optout" data-drag-region="false"><span id="optout-text">o</span></div>
    <div id="placeholder" role="button" data-drag-region><p id="placeholder-tip">tip</p></div>
  </aside>`;

const $ = (id) => document.getElementById(id);

beforeEach(() => {
  document.body.innerHTML = PAGE;
});

describe('dragRegionOf', () => {
  it.each([
    ['region', 'region'],
    ['text', 'region'],
    ['bold', 'region'],
    ['readonly', 'region'],
    ['placeholder-tip', 'placeholder'],
    ['link-label', null],
    ['button-icon', null],
    ['input', null],
    ['area', null],
    ['select', null],
    ['editor-line', null],
    ['selectable-line', null],
    ['icon', null],
    ['switch-core', null],
    ['tile-img', null],
    ['optout-text', null],
    ['outside-text', null],
  ])('a press on #%s belongs to %s', (id, region) => {
    const found = dragRegionOf($(id));
    expect(found ? found.id : null).toBe(region);
  });
});

describe('installDragRegions', () => {
  let host;
  let uninstall;
  beforeEach(() => {
    host = { startDrag: vi.fn(async () => true), titleBarAction: vi.fn(async () => 'toggle-maximize') };
    uninstall = installDragRegions(window, host);
  });
  afterEach(() => uninstall());

  const mouse = (id, type, init = {}) => {
    const event = new MouseEvent(type, { bubbles: true, cancelable: true, button: 0, ...init });
    $(id).dispatchEvent(event);
    return event;
  };
  const pressAndMove = (id, dx, { buttons = 1 } = {}) => {
    mouse(id, 'mousedown', { screenX: 100, screenY: 100, buttons: 1 });
    mouse(id, 'mousemove', { screenX: 100 + dx, screenY: 100, buttons });
  };

  it('starts one move once the held pointer leaves the threshold, and swallows the click the move leaves', () => {
    mouse('text', 'mousedown', { screenX: 100, screenY: 100, buttons: 1 });
    mouse('text', 'mousemove', { screenX: 100 + DRAG_THRESHOLD - 1, screenY: 100, buttons: 1 });
    expect(host.startDrag).not.toHaveBeenCalled();
    mouse('text', 'mousemove', { screenX: 100, screenY: 100 + DRAG_THRESHOLD, buttons: 1 });
    mouse('text', 'mousemove', { screenX: 100, screenY: 140, buttons: 1 });
    expect(host.startDrag).toHaveBeenCalledTimes(1);

    const pageClick = vi.fn();
    $('region').addEventListener('click', pageClick);
    expect(mouse('text', 'click').defaultPrevented).toBe(true);
    mouse('text', 'click');
    expect(pageClick).toHaveBeenCalledTimes(1);
  });

  it('leaves presses on controls, released buttons, other buttons and claimed presses alone', () => {
    pressAndMove('button-icon', 50);
    pressAndMove('editor-line', 50);
    pressAndMove('outside-text', 50);
    pressAndMove('text', 50, { buttons: 0 });
    mouse('text', 'mousedown', { button: 2, screenX: 100, screenY: 100, buttons: 2 });
    mouse('text', 'mousemove', { screenX: 150, screenY: 100, buttons: 3 });
    // An image pan or a divider prevents the default of its press: the press is the page's.
    $('bold').addEventListener('mousedown', (event) => event.preventDefault(), { once: true });
    pressAndMove('bold', 50);
    // A press that ended before moving starts nothing later.
    mouse('text', 'mousedown', { screenX: 100, screenY: 100, buttons: 1 });
    mouse('text', 'mouseup', { screenX: 100, screenY: 100 });
    mouse('text', 'mousemove', { screenX: 150, screenY: 100, buttons: 1 });
    expect(host.startDrag).not.toHaveBeenCalled();
    // The click of an ordinary press still arrives.
    expect(mouse('text', 'click').defaultPrevented).toBe(false);
  });

  it('asks for the title-bar action on a double click of a region, unless a control or the page took it', () => {
    mouse('text', 'dblclick', { detail: 2 });
    mouse('button', 'dblclick', { detail: 2 });
    $('placeholder').addEventListener('dblclick', (event) => event.preventDefault());
    mouse('placeholder-tip', 'dblclick', { detail: 2 });
    expect(host.titleBarAction).toHaveBeenCalledTimes(1);
    // The region-marked placeholder still moves the window.
    pressAndMove('placeholder-tip', 30);
    expect(host.startDrag).toHaveBeenCalledTimes(1);
  });

  it('logs a refused move instead of throwing', async () => {
    const log = { error: vi.fn() };
    uninstall();
    host.startDrag = vi.fn(async () => {
      throw new Error('the window is not shown');
    });
    uninstall = installDragRegions(window, host, log);
    pressAndMove('text', 30);
    await vi.waitFor(() => expect(log.error).toHaveBeenCalledWith('window drag err', expect.any(Error)));
  });
});
