// The turn of every spinner on a board, a quarter per step, set as --board-spin on the board's
// element. Without compositing (software rendering) WebKit repaints a large part of the window
// for each frame of a CSS animation: one spinning ring at 60 frames a second took a fifth of a
// core, and twenty of them took that from the engines recognising the tiles. Four steps a second
// for all spinners together keep the board alive on screen for a small part of that.
export const SPIN_STEP_MS = 250;
const QUARTER = 90;

// Starts turning `element`'s spinners by `stepDeg` every `stepMs`; returns the function that
// stops them.
export function startSpinClock(element, stepMs = SPIN_STEP_MS, stepDeg = QUARTER) {
  let turn = 0;
  const timer = setInterval(() => {
    turn = (turn + stepDeg) % 360;
    element.style.setProperty('--board-spin', `${turn}deg`);
  }, stepMs);
  return () => {
    clearInterval(timer);
    element.style.removeProperty('--board-spin');
  };
}
