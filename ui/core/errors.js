// The two error kinds every page shares. Callers tell them apart by `name`:
// a CustomErr carries a message for the user (unless data.silent is set),
// a ChainBreakErr ends a chain of asynchronous steps and is never shown.

class PageErr extends Error {
  constructor(message = '', data = {}) {
    super(message);
    this.data = data && typeof data === 'object' ? data : {};
  }
}

export class CustomErr extends PageErr {
  constructor(message, data) {
    super(message, data);
    this.name = 'CustomErr';
  }
}

export class ChainBreakErr extends PageErr {
  constructor(message, data) {
    super(message, data);
    this.name = 'ChainBreakErr';
  }
}

// True when a caller that shows errors should show this one.
export function isShownError(err) {
  if (!err) return false;
  if (err.name === 'ChainBreakErr') return false;
  return !(err.data && err.data.silent);
}

// The text a caller shows for an error: its message, else its text form.
export function errorText(err) {
  if (err && typeof err === 'object' && err.message) return err.message;
  return String(err);
}
