// Shared by the node tools of this folder: generated data sets and the shipped graph model.
import { readFileSync } from 'node:fs';
import path from 'node:path';

// A .npy file: magic, header length, a Python dict header, then the raw little-endian array.
export function readNpy(file) {
  const bytes = readFileSync(file);
  const headerLength = bytes.readUInt16LE(8);
  const header = bytes.subarray(10, 10 + headerLength).toString('latin1');
  const shape = header
    .match(/'shape': \(([^)]*)\)/)[1]
    .split(',')
    .filter((v) => v.trim())
    .map(Number);
  const body = bytes.subarray(10 + headerLength);
  if (header.includes("'<i8'"))
    return { shape, data: Array.from(new BigInt64Array(body.buffer.slice(body.byteOffset, body.byteOffset + body.byteLength)), Number) };
  return { shape, data: new Uint8Array(body.buffer, body.byteOffset, body.byteLength) };
}

// The graph model in `modelDir`, loaded by TensorFlow.js from the files instead of URLs.
export function loadGraphModelFrom(tf, modelDir) {
  const fetchFunc = async (url) => new Response(readFileSync(path.join(modelDir, path.basename(url))));
  return tf.loadGraphModel('model.json', { fetchFunc });
}
