import { describe, expect, test, vi } from 'vitest';

vi.mock('../../recognition/recognize.js', async (importOriginal) => {
  const actual = await importOriginal();
  return {
    ...actual,
    recognizeTextCloud: vi.fn(),
    recognizeTextLocal: vi.fn(async () => ({ result: [{ words: 'local' }] })),
    recognizeTableCloud: vi.fn(),
  };
});

const recognize = await import('../../recognition/recognize.js');
const { BARCODE_READERS, createRecognizers, decodeBarcode, decodeQrCode } = await import('./recognizers.js');

const t = (key) => `<${key}>`;
const IMAGE = 'data:image/jpeg;base64,AAAA';

describe('recognisers', () => {
  test('text goes to the local engine with the language setting while offline', async () => {
    const recognizers = createRecognizers(t, () => ({ should_offline: true, ocr_text_lang: 'en-US' }));
    expect(await recognizers.text(IMAGE)).toEqual([{ words: 'local' }]);
    expect(recognize.recognizeTextLocal).toHaveBeenCalledWith(IMAGE, 'en-US');
    expect(recognize.recognizeTextCloud).not.toHaveBeenCalled();
  });

  test('an engine status other than 200 shows the page message; other errors pass unchanged', async () => {
    const recognizers = createRecognizers(t, () => ({ should_offline: false }));
    recognize.recognizeTextCloud.mockRejectedValueOnce(new recognize.EngineStatusError({ status: 502 }));
    await expect(recognizers.text(IMAGE)).rejects.toMatchObject({ name: 'CustomErr', message: '<quick.ocr_err_api>' });
    const refusal = Object.assign(new Error('limited'), { name: 'CustomErr' });
    recognize.recognizeTableCloud.mockRejectedValueOnce(refusal);
    await expect(recognizers.table(IMAGE)).rejects.toBe(refusal);
  });

  test('barcode: single image, no location, the readers in order; no codeResult is a failure', async () => {
    const reader = { decodeSingle: vi.fn(async () => ({ codeResult: { code: '123' } })) };
    expect(await decodeBarcode(IMAGE, t, reader)).toEqual({ codeResult: { code: '123' } });
    expect(reader.decodeSingle).toHaveBeenCalledWith(
      expect.objectContaining({ src: IMAGE, locate: false, decoder: { readers: BARCODE_READERS } }),
    );
    expect(BARCODE_READERS[0]).toBe('code_128_reader');
    expect(BARCODE_READERS.at(-1)).toBe('code_93_reader');
    for (const answer of [{}, undefined, Promise.reject(new Error('bad image'))]) {
      reader.decodeSingle.mockReturnValueOnce(answer);
      await expect(decodeBarcode(IMAGE, t, reader)).rejects.toMatchObject({ message: '<quick.ocr_err_barcode>' });
    }
  });

  test('QR code: the pixels go to the decoder; no code found or an unreadable image fails with the QR message', async () => {
    const pixels = { data: new Uint8ClampedArray(16), width: 2, height: 2 };
    const decode = vi.fn(() => ({ data: 'hello' }));
    expect(await decodeQrCode(IMAGE, t, decode, async () => pixels)).toEqual({ data: 'hello' });
    expect(decode).toHaveBeenCalledWith(pixels.data, 2, 2);
    for (const readPixels of [async () => pixels, () => Promise.reject(new Error('Failed to load the image.'))]) {
      await expect(decodeQrCode(IMAGE, t, () => null, readPixels)).rejects.toMatchObject({
        name: 'CustomErr',
        message: '<quick.ocr_err_qrcode>',
      });
    }
  });
});
