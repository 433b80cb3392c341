// Line boxes from the four corners engines report (top-left, top-right, bottom-right,
// bottom-left). Width and height are corner distances, so slanted lines keep their true size.

export function distance(a, b) {
  return Math.hypot(a.x - b.x, a.y - b.y);
}

// numbers: x1,y1,...,x4,y4 as an array or a comma-separated text.
export function cornersFromNumbers(numbers) {
  const values = (Array.isArray(numbers) ? numbers : String(numbers).split(',')).map(Number);
  if (values.length < 8 || values.slice(0, 8).some((v) => !Number.isFinite(v))) {
    throw new Error(`invalid line position: ${numbers}`);
  }
  return [0, 1, 2, 3].map((i) => ({ x: values[2 * i], y: values[2 * i + 1] }));
}

export function lineFromCorners(corners, words) {
  const [p0, p1, , p3] = corners;
  return {
    location: { left: p0.x, top: p0.y, width: distance(p0, p1), height: distance(p0, p3) },
    words,
    vertexes_location: corners,
    breakReason: [],
  };
}
