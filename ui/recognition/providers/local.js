// The local engine's document ({lines: [{text, boundingBox: [[x, y], [w, h]]}]}), which the
// pages get from the host command `local_ocr`. Corners lie on the last pixel of the box.
import { required } from './engineError.js';

export function format({ result }) {
  const lines = required(result.lines, 'lines').map((line) => {
    const [[x, y], [w, h]] = line.boundingBox;
    return {
      location: { left: x, top: y, width: w, height: h },
      words: line.text,
      vertexes_location: [
        { x, y },
        { x: x + w - 1, y },
        { x: x + w - 1, y: y + h - 1 },
        { x, y: y + h - 1 },
      ],
      breakReason: [],
    };
  });
  return { result: lines };
}

// Parses the JSON text `local_ocr` answers.
export function parse(text) {
  return typeof text === 'string' ? JSON.parse(text) : text;
}
