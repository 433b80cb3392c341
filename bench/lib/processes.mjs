// Processes of the benchmarks: what a program started, and how much memory each holds.
import fs from 'node:fs';

// Every process started by `pid`, directly or further down, from one pass over /proc: the
// benchmarks run on the cores they measure, so their own reading stays small.
export function descendants(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  const out = [];
  const walk = (parent) => {
    for (const child of children.get(parent) || []) {
      out.push(child);
      walk(child);
    }
  };
  walk(pid);
  return out;
}

// Proportional set size in KiB; 0 for a process that has ended.
export function pssKiB(pid) {
  try {
    return Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}

// Unique set size in KiB (private clean and dirty pages); 0 for a process that has ended. Unlike
// PSS it does not move with how many other processes on the machine map the same libraries.
export function ussKiB(pid) {
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)[1]);
    return field('Private_Clean') + field('Private_Dirty');
  } catch {
    return 0;
  }
}
