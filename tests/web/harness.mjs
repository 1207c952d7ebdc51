// What the browser tests share: a static server on 127.0.0.1 only, Debian's
// chromium driven by playwright-core, and the game's canvas read as a player
// sees it.
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';

// From the folder NODE_PATH names (scripts/web.sh installs it in the build
// folder, by the committed lock file), which only require consults.
const { chromium } = createRequire(import.meta.url)('playwright-core');

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript',
                '.wasm': 'application/wasm', '.json': 'application/json',
                '.webmanifest': 'application/manifest+json', '.png': 'image/png' };

// Serves the files of `dir` on the first free port of 18400 to 18499
// (KIRPAL_WEB_PORTS=first-last to choose others); nothing but GET of a file.
export async function serve(dir) {
  const [first, last] = (process.env.KIRPAL_WEB_PORTS || '18400-18499').split('-').map(Number);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.resolve(dir, '.' + (name === '/' ? '/index.html' : name));
    if (!file.startsWith(path.resolve(dir) + path.sep) || !fs.existsSync(file) ||
        !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  for (let port = first; port <= last; ++port) {
    const ok = await new Promise(resolve => {
      server.once('error', () => resolve(false));
      server.listen(port, '127.0.0.1', () => resolve(true));
    });
    if (ok) return { server, url: `http://127.0.0.1:${port}/` };
  }
  throw new Error(`no free port in ${first}..${last}`);
}

// Ends a server of serve's at once, its open connections too: the page's
// next request finds nobody, as with a server gone.
export function stop(server) {
  return new Promise(resolve => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}

function chromiumOptions() {
  const executablePath = process.env.KIRPAL_CHROMIUM || '/usr/bin/chromium';
  if (!fs.existsSync(executablePath))
    throw new Error(`${executablePath} is missing (scripts/deps.sh web installs chromium)`);
  // As root a sandbox cannot start; nothing is fetched but our own server.
  return { executablePath, headless: true,
    args: ['--no-sandbox', '--headless=new', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run',
           '--disable-default-apps', '--disable-features=Translate,MediaRouter',
           // Screenshots in the canvas's own colours.
           '--force-color-profile=srgb'] };
}

export function launch() {
  return chromium.launch(chromiumOptions());
}

// A browser with a profile of its own in `profile` (where a player could
// install the page: an incognito context cannot), as one context.
export function launchProfile(profile, options = {}) {
  return chromium.launchPersistentContext(profile, { ...chromiumOptions(), ...options });
}

// Runs the named cases in order; prints each outcome, and returns whether
// all passed.
export async function runCases(cases) {
  let failed = 0;
  for (const [name, run] of cases) {
    try {
      const note = await run();
      console.log(`ok   ${name}${note ? ': ' + note : ''}`);
    } catch (error) {
      ++failed;
      console.log(`FAIL ${name}: ${error.message}`);
    }
  }
  console.log(failed ? `${failed} of ${cases.length} failed` : `all ${cases.length} passed`);
  return failed === 0;
}

export function check(condition, message) {
  if (!condition) throw new Error(message);
}

// Polls `probe` until it gives a true value; fails naming `what` after
// `timeout` ms.
export async function waitFor(what, probe, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise(resolve => setTimeout(resolve, 20));
  }
}
