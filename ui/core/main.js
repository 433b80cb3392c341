// Only the kit's icons and transitions are shared by every page; each control brings its own
// style sheet with the page that shows it.
import 'element-ui/lib/theme-chalk/base.css';
import './styles.css';
import { createPageApp } from './bootstrap.js';

createPageApp({ el: '#app' });
