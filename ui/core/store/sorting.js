// Orderings of image items by the number hidden in their names.

// The digits of a name read as a decimal number (0 without digits), compared exactly
// however long the digit run is: -1, 0 or 1.
export function compareNameNumbers(a, b) {
  const digits = (name) =>
    String(name ?? '')
      .replace(/\D/g, '')
      .replace(/^0+/, '');
  const da = digits(a);
  const db = digits(b);
  if (da.length !== db.length) return da.length < db.length ? -1 : 1;
  if (da === db) return 0;
  return da < db ? -1 : 1;
}

function compareValues(a, b) {
  if (a === b) return 0;
  return a > b ? 1 : -1;
}

// By name number, then name, then size; "desc" reverses every comparison.
export function byName(order) {
  const sign = order === 'desc' ? -1 : 1;
  return (a, b) => sign * (compareNameNumbers(a.name, b.name) || compareValues(a.name, b.name) || compareValues(a.size, b.size));
}

// By position in the manual order (absent counts as 0), then name number, then size.
export function byHashList(list) {
  const position = (hash) => Math.max(list.indexOf(hash), 0);
  return (a, b) => position(a.hash) - position(b.hash) || compareNameNumbers(a.name, b.name) || compareValues(a.size, b.size);
}
