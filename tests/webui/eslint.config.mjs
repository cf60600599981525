// Lint rules of the page's modules (src/webui/assets), run by
// tests/webui/check_js.sh.  The file imports nothing, so it loads wherever
// the linter is installed (the build tree's webui-node/); the browser's
// globals the page may use are listed here.
const browserGlobals = Object.fromEntries(
  [
    'Blob', 'ClipboardEvent', 'ClipboardItem', 'CustomEvent', 'DataTransfer', 'DOMParser', 'Event', 'FileReader', 'FocusEvent',
    'HTMLButtonElement', 'HTMLElement', 'HTMLInputElement', 'HTMLSelectElement', 'HTMLTextAreaElement',
    'Image', 'InputEvent', 'KeyboardEvent', 'MouseEvent', 'MutationObserver', 'ResizeObserver',
    'TextDecoder', 'TextEncoder', 'URL', 'URLSearchParams', 'WebSocket', 'cancelAnimationFrame',
    'clearInterval', 'clearTimeout', 'console', 'document', 'getComputedStyle', 'history', 'location',
    'navigator', 'performance', 'queueMicrotask', 'requestAnimationFrame', 'sessionStorage',
    'setInterval', 'setTimeout', 'window',
  ].map((name) => [name, 'readonly']),
);

export default [
  {
    files: ['**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: browserGlobals },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      'no-undef': 'error',
      'no-unused-vars': ['error', { args: 'none', caughtErrors: 'none' }],
      'no-redeclare': 'error',
      'no-dupe-keys': 'error',
      'no-dupe-args': 'error',
      'no-duplicate-case': 'error',
      'no-unreachable': 'error',
      'no-const-assign': 'error',
      'no-import-assign': 'error',
      'no-self-assign': 'error',
      'no-self-compare': 'error',
      'no-unsafe-negation': 'error',
      'no-fallthrough': 'error',
      'no-cond-assign': 'error',
      'no-empty': ['error', { allowEmptyCatch: true }],
      'no-shadow-restricted-names': 'error',
      'use-isnan': 'error',
      'valid-typeof': 'error',
      eqeqeq: ['error', 'smart'],
      'no-var': 'error',
      'prefer-const': 'error',
      'no-eval': 'error',
      'no-implied-eval': 'error',
      'no-new-func': 'error',
    },
  },
];
