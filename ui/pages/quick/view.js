// Image view arithmetic and the copy button's guard of the quick window.

export const ZOOM_STEP = 0.1;
export const ZOOM_FLOOR = 0.2;
export const COPIED_MS = 2000;
// Width the divider and pane paddings take from the page when the panes share it.
export const PANE_GUTTER = 12;

// Steps are rounded to hundredths so that repeated steps do not drift.
const round = (value) => Math.round(value * 100) / 100;

export const zoomIn = (scale) => round(scale + ZOOM_STEP);
export const zoomOut = (scale) => (scale <= ZOOM_FLOOR ? scale : round(scale - ZOOM_STEP));
// Wheel down (positive delta) zooms out, anything else zooms in.
export const wheelZoom = (scale, deltaY) => (deltaY > 0 ? zoomOut(scale) : zoomIn(scale));
export const rotate = (deg, by) => (deg + by) % 360 || 0;

// The image pane's share of the page after a window resize, with the widths last set.
export function imagePaneWidth(pageWidth, imageWidth, resultWidth) {
  const total = imageWidth + resultWidth;
  if (!(total > 0)) return imageWidth;
  return ((pageWidth - PANE_GUTTER) * imageWidth) / total;
}

// The copy button: writes the text untrimmed, then ignores clicks while its copied state shows.
// setCopied(flag) mirrors that state to the page. A write that fails drops the copied state at
// once (the next click tries again) and rejects with the write's error.
export function createCopyButton(write, setCopied, delay = COPIED_MS) {
  let copied = false;
  let timer = null;
  const reset = () => {
    clearTimeout(timer);
    copied = false;
    setCopied(false);
  };
  return async function click(text) {
    if (copied) return false;
    copied = true;
    setCopied(true);
    timer = setTimeout(reset, delay);
    try {
      await write(text);
    } catch (err) {
      reset();
      throw err;
    }
    return true;
  };
}
