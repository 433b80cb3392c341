// How exactly the engine reads the bench PDF at the sizes a page could be handed to it: rendered
// at 72 dpi (a display pixel ratio of 1, as the text page once rendered), 1080 pixels wide (its
// pages are portrait: the size photos are down-scaled to) and at 200 dpi (what the text page
// renders now). Each is rendered by poppler and encoded as JPEG at quality 60 (as pictures are
// stored), so the three differ in their size only; the character error rate per page tells what
// the size is worth. Not a timing: run.sh runs it with BENCH_ONLY=resolution, at low priority.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { benchPdfText, characterErrorRate, engineAlone } from './engine.mjs';

const SIZES = {
  dpi72: ['-r', '72'],
  width1080: ['-scale-to-x', '1080', '-scale-to-y', '-1'],
  dpi200: ['-r', '200'],
};

function renderPages(pdfFile, pages, args, dir) {
  fs.mkdirSync(dir, { recursive: true });
  const urls = [];
  for (let n = 1; n <= pages; n++) {
    const base = path.join(dir, `p${n}`);
    execFileSync('pdftoppm', [...args, '-f', String(n), '-l', String(n), '-singlefile', '-png', pdfFile, base]);
    const jpeg = execFileSync('convert', [`${base}.png`, '-quality', '60', 'jpeg:-']);
    urls.push(`data:image/jpeg;base64,${jpeg.toString('base64')}`);
  }
  return urls;
}

const round = (value, digits = 0) => Number(value.toFixed(digits));

export async function resolutionBenchmark({ fixtures, engine, languages, pdfFile, pages }) {
  const result = {};
  for (const [name, args] of Object.entries(SIZES)) {
    const urls = renderPages(pdfFile, pages, args, path.join(fixtures, 'resolution', name));
    const run = await engineAlone(engine, languages, urls);
    const cer = run.texts.map((text, i) => characterErrorRate(text, benchPdfText(i + 1)));
    const typeset = cer.slice(0, 14);
    const scanned = cer.slice(14);
    const mean = (list) => round(list.reduce((a, b) => a + b, 0) / Math.max(1, list.length), 4);
    result[name] = {
      pictureBytes: urls.map((u) => u.length),
      engineMs: round(run.total),
      characterErrorRate: { all: mean(cer), typeset: mean(typeset), scanned: mean(scanned), worst: round(Math.max(...cer), 4) },
      characterErrorRatePerPage: cer.map((c) => round(c, 4)),
    };
    console.error(`[bench] resolution ${name}: ${JSON.stringify(result[name].characterErrorRate)}`);
  }
  return result;
}
