// antd-mobile's imperative pieces (toasts, dialogs) render through React 18's
// legacy API by default; hand them React 19's root API instead.
import { unstableSetRender } from 'antd-mobile';
import { createRoot, type Root } from 'react-dom/client';

type Container = Element & { __tesselRoot?: Root };

export function renderAntdThroughReactRoots(): void {
  unstableSetRender((node, element) => {
    const container = element as Container;
    const root = container.__tesselRoot ?? createRoot(container);
    container.__tesselRoot = root;
    root.render(node);
    return async () => {
      await Promise.resolve();
      root.unmount();
      delete container.__tesselRoot;
    };
  });
}
