// The text page benchmarks' reference: the engine run alone the way the host runs it, and the
// texts the bench PDF holds, to tell how exactly a page was read.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { editDistance } from '../../e2e/lib/editDistance.mjs';

const TICK = 100;

// CPU seconds of this process's ended (reaped) children.
export function childCpuSeconds() {
  const stat = fs.readFileSync('/proc/self/stat', 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ').map(Number);
  return (f[13] + f[14]) / TICK;
}

// One warm engine as the host keeps it (`ocr --serve -l LANGUAGES`, one OpenMP thread): language
// data and networks load once, then every picture is one request with its own languages and
// options, answered in turn (docs/engine.md, "Serving mode").
export class WarmEngine {
  constructor(engine, languages) {
    this.child = spawn(engine, ['--serve', '-l', languages], { env: { ...process.env, OMP_THREAD_LIMIT: '1' } });
    this.child.stderr.resume();
    this.buffer = Buffer.alloc(0);
    this.waiting = null;
    this.exited = new Promise((resolve) => this.child.once('exit', (code) => resolve(code)));
    this.child.once('exit', (code) => this.waiting?.reject(new Error(`the warm engine ended (${code})`)));
    this.child.stdout.on('data', (data) => {
      this.buffer = Buffer.concat([this.buffer, data]);
      this.settle();
    });
  }

  settle() {
    if (!this.waiting) return;
    const newline = this.buffer.indexOf(10);
    if (newline < 0) return;
    const { size, status } = JSON.parse(this.buffer.subarray(0, newline).toString('utf8'));
    if (this.buffer.length < newline + 1 + size) return;
    const output = this.buffer.subarray(newline + 1, newline + 1 + size).toString('utf8');
    this.buffer = this.buffer.subarray(newline + 1 + size);
    const { resolve } = this.waiting;
    this.waiting = null;
    resolve({ status, output });
  }

  // The engine's output for one picture, as `ocr -l LANGUAGES -d -` prints it.
  recognize(dataUrl, languages, options = {}) {
    const body = Buffer.from(dataUrl, 'utf8');
    return new Promise((resolve, reject) => {
      this.waiting = { resolve, reject };
      this.child.stdin.write(`${JSON.stringify({ languages, options, size: body.length })}\n`);
      this.child.stdin.write(body);
    }).then(({ status, output }) => {
      if (status !== 0) throw new Error(`ocr answered status ${status}: ${output.slice(0, 200)}`);
      return output;
    });
  }

  // Ends the engine (end of its input) and waits until it is reaped.
  async close() {
    this.child.stdin.end();
    await this.exited;
  }
}

// The engine alone on `dataUrls`, one after another on one warm engine started for them: the
// total runs from the engine's start to the last answer, as a page's run includes its engine's
// start. Texts are the engine's lines joined by newlines.
export async function engineAlone(engine, languages, dataUrls) {
  const cpuBefore = childCpuSeconds();
  const start = performance.now();
  const warm = new WarmEngine(engine, languages);
  const times = [];
  const texts = [];
  try {
    for (const dataUrl of dataUrls) {
      const begun = performance.now();
      const out = await warm.recognize(dataUrl, languages);
      times.push(performance.now() - begun);
      texts.push(JSON.parse(out).lines.map((l) => l.text).join('\n'));
    }
  } catch (err) {
    await warm.close();
    throw err;
  }
  const total = performance.now() - start;
  await warm.close();
  return { total, times, texts, cpuSeconds: childCpuSeconds() - cpuBefore };
}

// What page N of the bench PDF says (fixtures.sh): pages 1-14 six numbered paragraphs each, pages
// 15-20 the "scans" of pages 1-6.
const WORDS =
  'The committee met on Tuesday to review the quarterly figures. Revenue rose by 4.2 percent while costs fell slightly, and the board approved the new budget for 2026. Several members asked for a clearer account of the travel expenses, which had doubled since last spring. The chair promised a written report before the next meeting on the 14th of March.';
export function benchPdfText(pageNumber) {
  const source = pageNumber > 14 ? pageNumber - 14 : pageNumber;
  return [1, 2, 3, 4, 5, 6].map((p) => `${source}.${p} ${WORDS}`).join('\n');
}

// Character error rate of `text` against `truth`, spaces and line breaks left out (the engine's
// line breaks follow the layout, not the paragraphs).
export function characterErrorRate(text, truth) {
  const strip = (s) => String(s ?? '').replace(/\s+/g, '');
  const expected = strip(truth);
  return editDistance(strip(text), expected) / Math.max(1, expected.length);
}
