import { StrictMode, type ReactElement } from 'react';
import { BrowserRouter } from 'react-router-dom';

// Each mocked module notes when it is evaluated; the entry must set them up in this order.
const order = vi.hoisted(() => [] as string[]);
const rendered = vi.hoisted(() => ({ element: null as unknown, container: null as unknown }));

vi.mock('vite/modulepreload-polyfill', () => (order.push('module preload fallback'), {}));
vi.mock('../i18n', () => (order.push('localisation'), {}));
vi.mock('../store', () => (order.push('store and theme attribute'), {}));
vi.mock('../theme', () => (order.push('style sheet'), {}));
vi.mock('../auth', () => (order.push('identity-provider adapter'), {}));
vi.mock('./device', () => (order.push('device label and platform'), {}));
vi.mock('./failurePageTexts', () => ({}));
vi.mock('./RootView', () => ({ RootView: function RootView() { return null; } }));
vi.mock('react-dom/client', () => ({
  createRoot: (container: unknown) => ({
    render: (element: unknown) => {
      order.push('render');
      Object.assign(rendered, { element, container });
    },
  }),
}));

it('sets everything up in order before the first render into #root', async () => {
  document.body.innerHTML = '<div id="root"></div>';
  await import('./main');
  expect(order).toEqual([
    'module preload fallback',
    'localisation',
    'store and theme attribute',
    'style sheet',
    'identity-provider adapter',
    'device label and platform',
    'render',
  ]);
  expect(rendered.container).toBe(document.getElementById('root'));
  // Strict mode, inside it the route-less router, inside that the root view.
  const strict = rendered.element as ReactElement<{ children: ReactElement<{ children: ReactElement }> }>;
  expect(strict.type).toBe(StrictMode);
  expect(strict.props.children.type).toBe(BrowserRouter);
  expect((strict.props.children.props.children.type as { name: string }).name).toBe('RootView');
});
