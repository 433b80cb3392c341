// Characters to insert, delete or change to turn one text into the other: how far a recognised
// text is from the truth. Written here because the tests and benchmarks run outside ui/ and its
// packages; one row of the table at a time, so a page of text costs a few kilobytes.
export function editDistance(a, b) {
  let previous = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const current = [i];
    for (let j = 1; j <= b.length; j++) {
      current[j] = Math.min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    }
    previous = current;
  }
  return previous[b.length];
}
