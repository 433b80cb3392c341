// Proposed names of exported files.
import { makeExportFileName } from '../utils.js';

// The image name without its last extension; empty when it has no dot.
export function baseNameOf(name) {
  const text = String(name ?? '');
  const dot = text.lastIndexOf('.');
  return dot < 0 ? '' : text.slice(0, dot);
}

export function exportFileName(format, imageName, extension, now = new Date()) {
  return makeExportFileName(format || '', baseNameOf(imageName), extension, now);
}
