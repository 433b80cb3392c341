// The kinds of content the quick window tells apart, and which of them work without network.
export const IMAGE_CLASSES = ['text', 'table', 'latex', 'qrcode', 'barcode'];
export const OFFLINE_CLASSES = ['text', 'table', 'qrcode', 'barcode'];
export const DEFAULT_CLASS = 'text';

// key -> localised label, in selector order; offline lists only what the page can do alone.
export function classLabels(t, offline) {
  const keys = offline ? OFFLINE_CLASSES : IMAGE_CLASSES;
  return Object.fromEntries(keys.map((key) => [key, t(`quick.image_${key}`)]));
}

// The quick window's class for a classifier ranking: the top label, identity cards being text,
// and text when there is no label at all.
export function imageClassOf(ranked) {
  const top = ranked && ranked.length ? ranked[0].label : 'text';
  return top === 'idcardbg' || top === 'idcardfg' ? 'text' : top;
}

// The class a run uses: offline turns cloud-only classes into text, unknown classes are text.
export function effectiveClass(imgClass, offline) {
  if (!IMAGE_CLASSES.includes(imgClass)) return DEFAULT_CLASS;
  if (offline && !OFFLINE_CLASSES.includes(imgClass)) return DEFAULT_CLASS;
  return imgClass;
}
