import en from './en.js';
import zh from './zh.js';
import zhtw from './zhtw.js';
import ja from './ja.js';

export const messages = { en, zh, zhtw, ja };

export default messages;
