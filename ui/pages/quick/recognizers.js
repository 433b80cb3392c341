// The recogniser of each image class. Text, tables and formulas go to the recognition services
// (text to the local engine while offline); QR codes and barcodes are decoded in the page.
import jsQR from 'jsqr';
import Quagga from '@ericblade/quagga2';
import { loadImage } from '../../core/image.js';
import { CustomErr } from '../../core/errors.js';
import {
  EngineStatusError,
  recognizeTextCloud,
  recognizeTextLocal,
  recognizeTableCloud,
  recognizeFormulaCloud,
} from '../../recognition/recognize.js';

export const BARCODE_READERS = [
  'code_128_reader',
  'ean_reader',
  'ean_8_reader',
  'code_39_reader',
  'code_39_vin_reader',
  'codabar_reader',
  'upc_reader',
  'upc_e_reader',
  'i2of5_reader',
  '2of5_reader',
  'code_93_reader',
];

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

export async function decodeQrCode(dataUrl, t, decode = jsQR, readPixels = pixelsOf) {
  let result = null;
  try {
    const { data, width, height } = await readPixels(dataUrl);
    result = decode(data, width, height);
  } catch (err) {
    console.error('qrcode decode err', err);
  }
  // No code found counts as a failure too: there is nothing to show or copy.
  if (!result) throw new CustomErr(t('quick.ocr_err_qrcode'));
  return result;
}

export async function decodeBarcode(dataUrl, t, reader = Quagga) {
  let result = null;
  try {
    result = await reader.decodeSingle({
      src: dataUrl,
      numOfWorkers: 0,
      locate: false,
      decoder: { readers: BARCODE_READERS },
    });
  } catch (err) {
    console.error('barcode decode err', err);
  }
  if (!result || !result.codeResult) throw new CustomErr(t('quick.ocr_err_barcode'));
  return result;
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
    table: (dataUrl) => engineCall(() => recognizeTableCloud(dataUrl, { t }), t),
    latex: (dataUrl) => engineCall(() => recognizeFormulaCloud(dataUrl, { t }), t),
    qrcode: (dataUrl) => decodeQrCode(dataUrl, t),
    barcode: (dataUrl) => decodeBarcode(dataUrl, t),
  };
}
