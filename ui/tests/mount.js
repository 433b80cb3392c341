import Vue from 'vue';

// Mounts a component into a fresh element of the test document and returns that element.
export function mount(component, options = {}) {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const vm = new Vue({ ...options, render: (h) => h(component) }).$mount(host);
  return vm.$el;
}
