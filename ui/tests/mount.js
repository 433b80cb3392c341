import { createPageApp } from '../core/bootstrap.js';

// Builds the whole page application of one window (router in memory) into a fresh element,
// navigates to `path`, and waits until the root view has finished starting.
export async function mountPageApp(path = '/') {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const app = createPageApp({ el: host, mode: 'abstract' });
  await app.language;
  await app.router.push(path).catch(() => {});
  const root = app.vm.$children[0];
  await root.ready;
  await app.vm.$nextTick();
  return {
    ...app,
    root,
    el: app.vm.$el,
    destroy() {
      app.vm.$destroy();
      app.vm.$el.remove();
    },
  };
}

// Lets pending promise callbacks and one render run.
export const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

// The first component named `name` below `vm`, depth first.
export function findComponent(vm, name) {
  if (vm.$options.name === name) return vm;
  for (const child of vm.$children) {
    const found = findComponent(child, name);
    if (found) return found;
  }
  return null;
}
