// The provider table: one adapter per kind of recognition and engine named in tickets.
import * as youdao from './providers/youdao.js';
import * as xunfeiText from './providers/xunfeiText.js';
import * as baidu from './providers/baidu.js';
import * as local from './providers/local.js';
import * as tencent from './providers/tencent.js';
import * as xunfeiFormula from './providers/xunfeiFormula.js';
import { CustomErr } from '../core/errors.js';

export const PROVIDERS = Object.freeze({
  text: { youdao, xunfei: xunfeiText, baidu, local },
  table: { tencent },
  formula: { xunfei: xunfeiFormula },
});

export function getAdapter(kind, engine) {
  const adapter =
    PROVIDERS[kind] && Object.prototype.hasOwnProperty.call(PROVIDERS[kind], engine) ? PROVIDERS[kind][engine] : null;
  if (!adapter) throw new CustomErr(`不支持的识别引擎: ${kind}/${engine}`);
  return adapter;
}

export { buildTableRequest, prepareTableRequest } from './providers/tencent.js';
export { buildFormulaRequest } from './providers/xunfeiFormula.js';
