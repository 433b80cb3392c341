import { CustomErr } from '../../core/errors.js';

// Every failure an engine reports is shown to the user with the message of its table.
export function engineError(message) {
  return new CustomErr(message);
}

// Members of a reply the adapters need; a reply without them fails the recognition.
export function required(value, what) {
  if (value === undefined || value === null) throw engineError(`识别结果缺少 ${what}`);
  return value;
}

// A number read from a reply member: absent or not a number counts as 0.
export function codeOf(value) {
  const number = parseInt(value, 10);
  return Number.isNaN(number) ? 0 : number;
}
