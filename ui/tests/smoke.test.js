import { describe, it, expect } from 'vitest';
import { mount } from './mount.js';
import App from '../core/App.vue';

describe('page application', () => {
  it('mounts the root view', () => {
    const el = mount(App);
    expect(el.textContent).toContain('Vextral');
  });
});
