// One run of the quick window on an image: compress, show, bring the window forward, classify,
// recognise, copy. `page` holds the displayed state (the component, or a plain object in tests).
import { IMAGE_CLASSES, effectiveClass, imageClassOf } from './imageClasses.js';

export const RESULT_FIELDS = IMAGE_CLASSES.map((key) => `${key}Result`);

export function clearResults(page) {
  for (const field of RESULT_FIELDS) page[field] = null;
}

// deps: {
//   compress(dataUrl) -> dataUrl, resetView() (zoom, pan and rotation back), classify(dataUrl) -> ranked labels, popWindow(),
//   recognizers: {text, table, latex, qrcode, barcode}, copyText(imgClass) -> text (after the
//   result is shown), writeClipboard(text), showError(err), viewReady(imgClass) (optional: loads
//   what shows the class's result, while it is recognised), mark(stage) (optional: the time of
//   each stage, for bench/capture) }
// New images run with both switches off; redo and a class change run the shown image with both on.
// Offline, a PNG (every screenshot) goes to the engine as it is: re-encoding it as a JPEG costs
// time and sharpness and saves nothing on the way to a local engine. Cloud services get the JPEG.
export async function processImage(page, deps, { name, dataUrl, skipCompress = false, skipClassify = false }) {
  const mark = deps.mark || (() => {});
  page.isOcrProcessing = true;
  mark('received');
  try {
    const keep = skipCompress || (page.should_offline && /^data:image\/png[;,]/i.test(dataUrl));
    const image = keep ? dataUrl : await deps.compress(dataUrl);
    mark('prepared');
    deps.resetView();
    page.imgDataUrl = image;
    page.imgDataName = name;
    clearResults(page);
    // The window comes forward while the picture is classified and recognised: showing it takes
    // the host several round trips (and a first paint), none of which recognition needs.
    const popped = page.should_pop_window ? deps.popWindow() : null;
    if (!skipClassify && page.should_parse_img_class) {
      page.imgClass = imageClassOf(await deps.classify(image));
    }
    page.imgClass = effectiveClass(page.imgClass, page.should_offline);
    const imgClass = page.imgClass;
    const [result] = await Promise.all([
      deps.recognizers[imgClass](image),
      deps.viewReady ? deps.viewReady(imgClass) : null,
      popped,
    ]);
    page[`${imgClass}Result`] = result;
    mark('recognised');
    if (page.should_copy_result) {
      await deps.writeClipboard(String(await deps.copyText(imgClass)).trim());
      mark('copied');
    }
  } catch (err) {
    deps.showError(err);
  } finally {
    page.isOcrProcessing = false;
  }
}
