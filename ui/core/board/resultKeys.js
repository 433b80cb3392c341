// What a key does in a result view: Escape always closes; the arrows move between items only
// when the editor does not hold the focus (there they move the cursor) and a neighbour exists.
export function resultKeyAction(key, { arrowKeys, hasPrev, hasNext }) {
  if (key === 'Escape') return 'close';
  if (!arrowKeys) return null;
  if (key === 'ArrowLeft' && hasPrev) return 'prev';
  if (key === 'ArrowRight' && hasNext) return 'next';
  return null;
}
