// Two builds of the same app:
//   --mode desktop → ui/dist, API at the backend's absolute origin (the host's
//                    page origin is tessel://localhost)
//   --mode web     → ui/dist-web, same-origin API (the backend serves it)
// Development defaults come from config/dev.env; the environment wins.
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';

const uiDir = fileURLToPath(new URL('.', import.meta.url));
const repoDir = fileURLToPath(new URL('..', import.meta.url));

function readEnvFile(path: string): Record<string, string> {
  const values: Record<string, string> = {};
  for (const line of readFileSync(path, 'utf8').split(/\r?\n/)) {
    const match = /^\s*([A-Za-z_][A-Za-z0-9_]*)\s*=\s*(.*?)\s*$/.exec(line);
    if (!match) continue;
    values[match[1]] = match[2].replace(/^(['"])(.*)\1$/, '$2');
  }
  return values;
}

function setting(name: string, devEnv: Record<string, string>): string {
  return process.env[name] ?? devEnv[name] ?? '';
}

/** The build time as YYYYMMDDHHmmss in Beijing time (UTC+8, no daylight saving). */
function beijingBuildStamp(now = new Date()): string {
  return new Date(now.getTime() + 8 * 3600 * 1000).toISOString().replace(/\D/g, '').slice(0, 14);
}

const htmlEscapes: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

/** The build's values in index.html (its static sign-in screen), as HTML text. */
function buildValuesInHtml(values: Record<string, string>): Plugin {
  return {
    name: 'tessel-build-values-in-html',
    transformIndexHtml: {
      order: 'pre',
      handler: (html) =>
        html.replace(/%(VITE_[A-Z_]+)%/g, (placeholder, name: string) =>
          name in values ? values[name].replace(/[&<>"']/g, (c) => htmlEscapes[c]) : placeholder,
        ),
    },
  };
}

/**
 * Links the style sheets of the interface's code (ui/startInterface.tsx and
 * the chunks it imports) from index.html itself. main.tsx loads that code
 * only after the page's static screen has painted, and the static screen
 * needs those styles; the loader of the code then finds them linked already.
 */
function linkInterfaceStyles(): Plugin {
  const entry = `${uiDir}startInterface.tsx`;
  return {
    name: 'tessel-link-interface-styles',
    transformIndexHtml: {
      order: 'post',
      handler(html, { bundle, filename }) {
        if (!bundle || !filename.endsWith('/index.html')) return html;
        const chunks = Object.values(bundle).filter((file) => file.type === 'chunk');
        const start = chunks.find((chunk) => chunk.facadeModuleId === entry);
        if (!start) throw new Error('no chunk for startInterface.tsx');
        const styles = new Set<string>();
        const seen = new Set<string>();
        const visit = (fileName: string) => {
          if (seen.has(fileName)) return;
          seen.add(fileName);
          const chunk = chunks.find((c) => c.fileName === fileName);
          if (!chunk) return;
          for (const css of chunk.viteMetadata?.importedCss ?? []) styles.add(css);
          chunk.imports.forEach(visit);
        };
        visit(start.fileName);
        return [...styles].map((href) => ({
          tag: 'link',
          attrs: { rel: 'stylesheet', crossorigin: true, href: `/${href}` },
          injectTo: 'head' as const,
        }));
      },
    },
  };
}

/**
 * The stored session's check is the backend's first request of a start; the
 * web view's network side and the connection are made ready while the page
 * is still being parsed (measured in the desktop host: the check answered
 * ≈ 25 ms sooner). Only where the backend is another origin.
 */
function preconnectToBackend(apiBase: string): Plugin {
  return {
    name: 'tessel-preconnect-to-backend',
    transformIndexHtml(html, { filename }) {
      if (apiBase === '' || !filename.endsWith('/index.html')) return html;
      return [
        {
          tag: 'link',
          attrs: { rel: 'preconnect', href: apiBase, crossorigin: true },
          injectTo: 'head-prepend' as const,
        },
      ];
    },
  };
}

export default defineConfig(({ command, mode }) => {
  const devEnv = readEnvFile(`${repoDir}config/dev.env`);
  const web = mode === 'web';
  const backendOrigin = `http://${setting('TESSEL_BACKEND_HOST', devEnv)}:${setting('TESSEL_BACKEND_PORT', devEnv)}`;
  const packageVersion = JSON.parse(readFileSync(`${repoDir}package.json`, 'utf8')).version as string;

  const buildEnv: Record<string, string> = {
    VITE_API_BASE: web ? '' : (process.env.VITE_API_BASE ?? backendOrigin),
    VITE_SYNC_ENDPOINT: process.env.VITE_SYNC_ENDPOINT ?? '',
    VITE_DEFAULT_EMAIL: process.env.VITE_DEFAULT_EMAIL ?? setting('TESSEL_DEFAULT_EMAIL', devEnv),
    VITE_DEFAULT_PASSWORD: process.env.VITE_DEFAULT_PASSWORD ?? setting('TESSEL_DEFAULT_PASSWORD', devEnv),
    VITE_APP_VERSION: process.env.VITE_APP_VERSION ?? packageVersion,
    VITE_BUILD_ID: process.env.VITE_BUILD_ID || (command === 'build' ? beijingBuildStamp() : 'dev'),
  };

  return {
    root: uiDir,
    base: '/',
    plugins: [
      react(),
      buildValuesInHtml(buildEnv),
      linkInterfaceStyles(),
      preconnectToBackend(buildEnv.VITE_API_BASE),
    ],
    define: Object.fromEntries(
      Object.entries(buildEnv).map(([name, value]) => [`import.meta.env.${name}`, JSON.stringify(value)]),
    ),
    worker: { format: 'es' },
    resolve: {
      // The UI never encrypts its database: point the encrypting SQLite
      // builds at the plain ones so that only the two wasm files in use ship.
      alias: [
        {
          find: /^@journeyapps\/wa-sqlite\/dist\/mc-wa-sqlite(-async)?\.mjs$/,
          replacement: '@journeyapps/wa-sqlite/dist/wa-sqlite$1.mjs',
        },
      ],
    },
    // Pre-bundling would separate the sync client from its worker and wasm files.
    optimizeDeps: { exclude: ['@powersync/web', '@journeyapps/wa-sqlite'] },
    build: {
      outDir: web ? 'dist-web' : 'dist',
      emptyOutDir: true,
      modulePreload: { polyfill: false },
      rolldownOptions: {
        input: {
          index: `${uiDir}index.html`,
          dock: `${uiDir}dock.html`,
        },
      },
    },
  };
});
