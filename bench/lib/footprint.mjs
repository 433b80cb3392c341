// The memory of a group of processes, measured only among themselves: every resident page is
// found by its physical frame (/proc/PID/pagemap, which gives frame numbers to root only) and
// shared out among the group's own mappings of it. Unlike PSS, which divides a library page among
// every process on the machine that maps it, the group's figure does not move with what else
// runs; unlike USS it still charges the group for the library pages it alone keeps in memory.
//
//   node bench/lib/footprint.mjs PID...     the group of PID and everything it started, by
//                                           process and by kind, in MiB
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';
import { descendants } from './processes.mjs';

const PAGE = 4096;
const CHUNK_PAGES = 1 << 16; // pagemap entries read at once (512 KiB)

// What a page is for, from its mapping and whether the page is the file's own or a private copy.
export const KINDS = [
  'heap', // anonymous memory: malloc, the script engine's heaps, stacks
  'library data', // libraries' and programs' written pages: relocations, .data
  'library code', // libraries' pages as on disk, WebKit's and the GL driver's excepted
  'WebKit code', // WebKit's and JavaScriptCore's pages as on disk
  'GL driver', // Mesa, its LLVM and their dependencies, code and data
  'fonts and caches', // font files, fontconfig's and GTK's caches, the locale archive
  'shared memory', // memfd and /dev/shm: buffers the processes pass each other
  'programs', // the application's own executables as on disk (the host holds the pages)
  'other files',
];

const GL = /\/(libLLVM|libgallium|libGLX?_mesa|libGLX?\.|libEGL|libgbm|libglapi|libdrm|libvulkan|libxshmfence|libsensors|libz3|libelf|libedit)|\/dri\//;
const WEBKIT = /\/lib(webkit2gtk|javascriptcoregtk|WPE|webkitgtk)/;
const FONTS = /\.(ttf|otf|ttc|pcf|pfb|woff2?)$|fontconfig|\.cache(-\d+)?$|locale-archive$|gschemas\.compiled$|icon-theme\.cache$|\/mime\//;

function kindOf(name, program, ownCopy) {
  if (name === '' || name.startsWith('[')) return 'heap';
  if (name.startsWith('/memfd:') || name.startsWith('/dev/shm/') || name.startsWith('/SYSV')) return 'shared memory';
  if (GL.test(name)) return 'GL driver';
  if (ownCopy) return 'library data';
  if (WEBKIT.test(name)) return 'WebKit code';
  if (/\.so[.\d]*( \(deleted\))?$/.test(name)) return 'library code';
  if (FONTS.test(name)) return 'fonts and caches';
  if (program.has(name)) return 'programs';
  return 'other files';
}

// The mappings of one process with resident pages: {start, end, name} (addresses as Numbers:
// user space ends below 2^47).
function residentMappings(pid) {
  const out = [];
  let current = null;
  for (const line of fs.readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (head) {
      current = { start: parseInt(head[1], 16), end: parseInt(head[2], 16), name: head[3] };
      continue;
    }
    const rss = /^Rss:\s+(\d+)/.exec(line);
    if (rss && current && Number(rss[1]) > 0) out.push(current);
  }
  return out;
}

// The resident pages of one process: parallel arrays of frame numbers and kinds (indexes into
// KINDS). Null for a process that ended or whose frames cannot be read (not root).
function residentPages(pid, programs) {
  let mappings;
  let fd;
  try {
    mappings = residentMappings(pid);
    fd = fs.openSync(`/proc/${pid}/pagemap`, 'r');
  } catch {
    return null;
  }
  const frames = [];
  const kinds = [];
  const buffer = Buffer.alloc(CHUNK_PAGES * 8);
  let sawFrame = false;
  try {
    for (const m of mappings) {
      const first = m.start / PAGE;
      const count = (m.end - m.start) / PAGE;
      for (let done = 0; done < count; done += CHUNK_PAGES) {
        const n = Math.min(CHUNK_PAGES, count - done);
        const read = fs.readSync(fd, buffer, 0, n * 8, (first + done) * 8);
        for (let i = 0; i < read / 8; i++) {
          const high = buffer.readUInt32LE(i * 8 + 4);
          if (!(high & 0x80000000)) continue; // not present (or swapped out)
          const frame = (high & 0x7fffff) * 2 ** 32 + buffer.readUInt32LE(i * 8);
          if (frame) sawFrame = true;
          // Bit 61: a page of the file (or shared anonymous memory); clear for a private copy.
          const ownCopy = !(high & 0x20000000);
          frames.push(frame);
          kinds.push(KINDS.indexOf(kindOf(m.name, programs, ownCopy)));
        }
      }
    }
  } catch {
    return null; // ended meanwhile
  } finally {
    fs.closeSync(fd);
  }
  // Without the right to see frames every entry reads 0: no figure rather than a wrong one.
  return frames.length && !sawFrame ? null : { frames, kinds };
}

const mib = (pages) => Number(((pages * PAGE) / 1048576).toFixed(1));

// The group's memory: { total, byProcess: [{pid, name, own, byKind}], byKind } in MiB, where a
// page mapped n times within the group counts 1/n to each mapping; `total` is then the group's
// distinct resident pages. Null when frames cannot be read (not root).
export function groupFootprint(pids) {
  const programs = new Set();
  const procs = [];
  for (const pid of pids) {
    try {
      programs.add(fs.readlinkSync(`/proc/${pid}/exe`));
      procs.push({ pid, name: fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() });
    } catch {
      // ended meanwhile
    }
  }
  const uses = new Map();
  for (const p of procs) {
    p.pages = residentPages(p.pid, programs);
    if (!p.pages) continue;
    for (const f of p.pages.frames) uses.set(f, (uses.get(f) || 0) + 1);
  }
  if (procs.length && procs.every((p) => !p.pages)) return null;
  const groupKinds = new Array(KINDS.length).fill(0);
  const byProcess = [];
  for (const p of procs) {
    if (!p.pages) continue;
    const kinds = new Array(KINDS.length).fill(0);
    p.pages.frames.forEach((f, i) => (kinds[p.pages.kinds[i]] += 1 / uses.get(f)));
    kinds.forEach((v, k) => (groupKinds[k] += v));
    byProcess.push({
      pid: p.pid,
      name: p.name,
      own: mib(kinds.reduce((a, b) => a + b, 0)),
      byKind: Object.fromEntries(KINDS.map((k, i) => [k, mib(kinds[i])]).filter(([, v]) => v > 0)),
    });
  }
  return {
    total: mib(uses.size),
    byProcess,
    byKind: Object.fromEntries(KINDS.map((k, i) => [k, mib(groupKinds[i])])),
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const roots = process.argv.slice(2).map(Number);
  if (!roots.length || roots.some((p) => !Number.isInteger(p))) {
    console.error('usage: node bench/lib/footprint.mjs PID...');
    process.exit(2);
  }
  const group = groupFootprint([...new Set(roots.flatMap((p) => [p, ...descendants(p)]))]);
  if (!group) {
    console.error('the page frames cannot be read (run as root)');
    process.exit(1);
  }
  console.log(JSON.stringify(group, null, 2));
}
