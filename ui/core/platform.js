// The platform family the pages run on, from the browser's platform string: 'mac', 'win' or
// 'linux' (everything else). The root view marks it as a class; shortcuts and rows follow it.
export function platformOf(platform = typeof navigator === 'undefined' ? '' : navigator.platform) {
  const text = String(platform || '');
  if (text.includes('Mac')) return 'mac';
  if (text.includes('Win')) return 'win';
  return 'linux';
}
