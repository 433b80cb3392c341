// The key of a board item: lower-case hexadecimal SHA-1 of the data URL text as it arrived,
// so that the same picture added twice is one item.
import SHA1 from 'crypto-js/sha1';
import Utf8 from 'crypto-js/enc-utf8';
import Hex from 'crypto-js/enc-hex';

const toHex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');

// The webview's own digest runs natively and off the script thread: a 12-megapixel photo's data
// URL is some ten million characters, which crypto-js would hash on the page's one thread for the
// better part of a second. crypto-js serves where the platform has no SubtleCrypto (test documents).
export async function itemHash(dataUrl) {
  const text = String(dataUrl ?? '');
  const subtle = globalThis.crypto && globalThis.crypto.subtle;
  if (subtle) return toHex(await subtle.digest('SHA-1', new TextEncoder().encode(text)));
  return SHA1(Utf8.parse(text)).toString(Hex);
}
