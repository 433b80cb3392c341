import 'element-ui/lib/theme-chalk/index.css';
import './styles.css';
import { createPageApp } from './bootstrap.js';

createPageApp({ el: '#app' });
