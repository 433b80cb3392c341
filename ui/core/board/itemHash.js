// The key of a board item: lower-case hexadecimal SHA-1 of the data URL text as it arrived,
// so that the same picture added twice is one item.
import SHA1 from 'crypto-js/sha1';
import Latin1 from 'crypto-js/enc-latin1';
import Hex from 'crypto-js/enc-hex';

// A data URL is ASCII, so its Latin-1 bytes are its UTF-8 bytes; Latin-1 parsing is the cheaper one.
export function itemHash(dataUrl) {
  const text = String(dataUrl ?? '');
  // eslint-disable-next-line no-control-regex
  const words = /^[\x00-\x7f]*$/.test(text) ? Latin1.parse(text) : text;
  return SHA1(words).toString(Hex);
}
