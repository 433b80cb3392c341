// The guide's picture cycle: a 1000 ms tick advances the step (mod 3); on reaching the last
// step the tick stops and starts again 3000 ms later, so the steps show 1 s, 1 s and 4 s.
export const TICK_MS = 1000;
export const LAST_STEP_PAUSE_MS = 3000;
export const STEP_COUNT = 3;

// onStep(step) is called with every new step; returns stop().
export function startStepCycle(onStep, timers = globalThis) {
  let step = 0;
  let interval = null;
  let pause = null;

  const tick = () => {
    step = (step + 1) % STEP_COUNT;
    onStep(step);
    if (step === STEP_COUNT - 1) {
      timers.clearInterval(interval);
      interval = null;
      pause = timers.setTimeout(() => {
        pause = null;
        interval = timers.setInterval(tick, TICK_MS);
      }, LAST_STEP_PAUSE_MS);
    }
  };
  interval = timers.setInterval(tick, TICK_MS);

  return () => {
    if (interval !== null) timers.clearInterval(interval);
    if (pause !== null) timers.clearTimeout(pause);
    interval = null;
    pause = null;
  };
}
