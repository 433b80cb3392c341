// The recogniser of each image class. Text, tables and formulas go to the recognition services
// (text and tables to the local engine while offline); QR codes and barcodes are decoded in the
// page.
import { loadImage } from '../../core/image.js';
import { CustomErr } from '../../core/errors.js';
import {
  LINEAR_FORMATS,
  MATRIX_FORMATS,
  codeReaderModuleSet,
  readCode,
  useCodeReaderModule,
} from '../../recognition/codeReader.js';
import codeReaderWasmUrl from 'zxing-wasm/reader/zxing_reader.wasm?url';
import {
  EngineStatusError,
  recognizeTextCloud,
  recognizeTextLocal,
  recognizeTableCloud,
  recognizeTableLocal,
  recognizeFormulaCloud,
} from '../../recognition/recognize.js';

// RGBA pixels of a data URL, drawn on a canvas.
async function pixelsOf(dataUrl) {
  const { img } = await loadImage(dataUrl);
  const canvas = document.createElement('canvas');
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  const ctx = canvas.getContext('2d');
  ctx.drawImage(img, 0, 0);
  return ctx.getImageData(0, 0, canvas.width, canvas.height);
}

// The code nearest the picture's centre, of the class's own kind when there is one; nothing
// readable (or an unreadable picture) fails the run with the class's message.
async function decodeCode(dataUrl, prefer, failure, readPixels) {
  if (!codeReaderModuleSet()) {
    useCodeReaderModule({ locateFile: (file, prefix) => (file.endsWith('.wasm') ? codeReaderWasmUrl : prefix + file) });
  }
  let code = null;
  try {
    code = await readCode(await readPixels(dataUrl), prefer);
  } catch (err) {
    console.error('code decode err', err);
  }
  if (!code) throw new CustomErr(failure);
  return code;
}

// -> {data, format, others}: data is the decoded text, others the number of other codes seen.
export async function decodeQrCode(dataUrl, t, readPixels = pixelsOf) {
  const { text, format, others } = await decodeCode(dataUrl, MATRIX_FORMATS, t('quick.ocr_err_qrcode'), readPixels);
  return { data: text, format, others };
}

// -> {codeResult: {code, format}, others}, the shape the result pane reads.
export async function decodeBarcode(dataUrl, t, readPixels = pixelsOf) {
  const { text, format, others } = await decodeCode(dataUrl, LINEAR_FORMATS, t('quick.ocr_err_barcode'), readPixels);
  return { codeResult: { code: text, format }, others };
}

// A reply with an HTTP status other than 200 is shown with the page's own message.
async function engineCall(run, t) {
  try {
    return await run();
  } catch (err) {
    if (err instanceof EngineStatusError) throw new CustomErr(t('quick.ocr_err_api'));
    throw err;
  }
}

// -> { text, table, latex, qrcode, barcode }: each (dataUrl) -> the class's result.
// settings(): the mirrored settings the recognisers read ({should_offline, ocr_text_lang}).
export function createRecognizers(t, settings) {
  return {
    text: (dataUrl) => {
      const { should_offline: offline, ocr_text_lang: lang } = settings();
      const run = offline ? () => recognizeTextLocal(dataUrl, lang) : () => recognizeTextCloud(dataUrl, { t });
      return engineCall(run, t).then((reply) => reply.result);
    },
    table: (dataUrl) => {
      const { should_offline: offline, ocr_text_lang: lang } = settings();
      return engineCall(offline ? () => recognizeTableLocal(dataUrl, lang) : () => recognizeTableCloud(dataUrl, { t }), t);
    },
    latex: (dataUrl) => engineCall(() => recognizeFormulaCloud(dataUrl, { t }), t),
    qrcode: (dataUrl) => decodeQrCode(dataUrl, t),
    barcode: (dataUrl) => decodeBarcode(dataUrl, t),
  };
}
