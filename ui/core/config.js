import { app } from './host.js';

// Build configuration values the pages need, as the host hands them out (app|config):
// apiBase (the cloud service base URL, path ending in "/api/"), apiBaseHttp (its optional
// plain-HTTP second origin), tableHost, tableSecretId, formulaAppId, helpUrl, feedbackUrl,
// apiDocUrl, formulaDocUrl, productName, version.
let override = null;
let pending = null;

export function setConfig(values) {
  override = values;
  pending = null;
}

export function getConfig() {
  if (override) return Promise.resolve(override);
  if (!pending) {
    pending = app.config().catch((err) => {
      pending = null;
      throw err;
    });
  }
  return pending;
}
