module.exports = {
  root: true,
  env: { browser: true, es2022: true, node: true },
  parserOptions: { ecmaVersion: 2022, sourceType: 'module' },
  // prettier last: the formatter owns layout, the linter the rest.
  extends: ['eslint:recommended', 'plugin:vue/recommended', 'prettier'],
  rules: {
    'vue/multi-word-component-names': 'off',
    'vue/max-attributes-per-line': 'off',
    'vue/singleline-html-element-content-newline': 'off',
    'vue/html-self-closing': 'off',
  },
  ignorePatterns: ['dist/', 'node_modules/', 'models/'],
};
