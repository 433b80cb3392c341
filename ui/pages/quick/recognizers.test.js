import { describe, expect, test, vi } from 'vitest';

vi.mock('../../recognition/recognize.js', async (importOriginal) => {
  const actual = await importOriginal();
  return {
    ...actual,
    recognizeTextCloud: vi.fn(),
    recognizeTextLocal: vi.fn(async () => ({ result: [{ words: 'local' }] })),
    recognizeTableCloud: vi.fn(),
    recognizeTableLocal: vi.fn(async () => ({ base64: 'UEsDB' })),
  };
});

const recognize = await import('../../recognition/recognize.js');
const { createRecognizers, decodeBarcode, decodeQrCode } = await import('./recognizers.js');
const { codePicturePixels, loadCodeReaderModule } = await import('../../tests/codePictures.js');
loadCodeReaderModule();

const t = (key) => `<${key}>`;
const IMAGE = 'data:image/jpeg;base64,AAAA';

describe('recognisers', () => {
  test('text goes to the local engine with the language setting while offline', async () => {
    const recognizers = createRecognizers(t, () => ({ should_offline: true, ocr_text_lang: 'en-US' }));
    expect(await recognizers.text(IMAGE)).toEqual([{ words: 'local' }]);
    expect(recognize.recognizeTextLocal).toHaveBeenCalledWith(IMAGE, 'en-US');
    expect(recognize.recognizeTextCloud).not.toHaveBeenCalled();
  });

  test('tables go to the local engine with the language setting while offline', async () => {
    const recognizers = createRecognizers(t, () => ({ should_offline: true, ocr_text_lang: 'de-DE' }));
    expect(await recognizers.table(IMAGE)).toEqual({ base64: 'UEsDB' });
    expect(recognize.recognizeTableLocal).toHaveBeenCalledWith(IMAGE, 'de-DE');
    expect(recognize.recognizeTableCloud).not.toHaveBeenCalled();
  });

  test('an engine status other than 200 shows the page message; other errors pass unchanged', async () => {
    const recognizers = createRecognizers(t, () => ({ should_offline: false }));
    recognize.recognizeTextCloud.mockRejectedValueOnce(new recognize.EngineStatusError({ status: 502 }));
    await expect(recognizers.text(IMAGE)).rejects.toMatchObject({ name: 'CustomErr', message: '<quick.ocr_err_api>' });
    const refusal = Object.assign(new Error('limited'), { name: 'CustomErr' });
    recognize.recognizeTableCloud.mockRejectedValueOnce(refusal);
    await expect(recognizers.table(IMAGE)).rejects.toBe(refusal);
  });

  // The canvas step is replaced by the fixture's pixels; the reader is the real one.
  const pixelsOf = (name) => async () => codePicturePixels(name);

  test('QR Code class: the decoded text as data, with the number of other codes', async () => {
    expect(await decodeQrCode(IMAGE, t, pixelsOf('qrcode_shift_jis'))).toEqual({
      data: '日本語のテキスト、Shift_JIS',
      format: 'QRCode',
      others: 0,
    });
    // The nearer of the two 2D codes beside the Code 128 in the middle.
    expect(await decodeQrCode(IMAGE, t, pixelsOf('several_codes'))).toMatchObject({ others: 2 });
  });

  test('Bar Code class: codeResult.code holds the printed digits', async () => {
    expect(await decodeBarcode(IMAGE, t, pixelsOf('upca'))).toEqual({
      codeResult: { code: '036000291452', format: 'UPCA' },
      others: 0,
    });
    expect(await decodeBarcode(IMAGE, t, pixelsOf('several_codes'))).toEqual({
      codeResult: { code: 'MIDDLE-128', format: 'Code128' },
      others: 2,
    });
  });

  test('a bad check digit, no code or an unreadable image fails with the class message', async () => {
    const blank = async () => ({ data: new Uint8ClampedArray(32 * 32 * 4).fill(255), width: 32, height: 32 });
    const unreadable = () => Promise.reject(new Error('Failed to load the image.'));
    for (const readPixels of [pixelsOf('ean13_bad_check'), blank, unreadable]) {
      await expect(decodeBarcode(IMAGE, t, readPixels)).rejects.toMatchObject({
        name: 'CustomErr',
        message: '<quick.ocr_err_barcode>',
      });
      await expect(decodeQrCode(IMAGE, t, readPixels)).rejects.toMatchObject({
        name: 'CustomErr',
        message: '<quick.ocr_err_qrcode>',
      });
    }
  });
});
