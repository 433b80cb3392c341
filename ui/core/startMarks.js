// Wall-clock times of a page's start-up, taken once each (the first time a stage is reached), so
// that the first run of a page that loaded for it can tell where its start-up went (bench/capture
// reads them from the quick window's marks line).
const marks = {};

export function markStart(stage) {
  if (!(stage in marks)) marks[stage] = Date.now();
}

// The marks taken so far, once: later runs have no start-up of their own.
let taken = false;
export function takeStartMarks() {
  if (taken) return {};
  taken = true;
  return { ...marks };
}
