// The browser build's figures, told, not judged against a clock in a test:
// the gzipped size of what a player downloads (every file of the site: the
// page, kirpal.js, kirpal.wasm, the manifest, its icons, the worker) against
// its budget of 1 MB; start to first frame in headless
// chromium, from the navigation's start until the canvas shows the form
// (median of ROUNDS fresh pages, each with an empty cache); and the wasm
// heap (the program's linear memory) at the first frame and after a game
// played to its loss at level 10.
//
//     node bench/web.mjs SITE_DIR       (bench/web.sh builds and runs it)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, serve, waitFor } from '../tests/web/harness.mjs';

const [dir] = process.argv.slice(2);
const ROUNDS = Number(process.env.ROUNDS || 10);
const BUDGET = 1024 * 1024;
const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = bytes => `${(bytes / 1024).toFixed(1)} kB`;

let total = 0;
for (const name of fs.readdirSync(dir).sort()) {
  const bytes = fs.readFileSync(path.join(dir, name));
  const gzipped = zlib.gzipSync(bytes, { level: 9 }).length;
  total += gzipped;
  console.log(`${name.padEnd(20)} ${kb(bytes.length).padStart(10)}, gzipped ${kb(gzipped).padStart(9)}`);
}
console.log(`download             gzipped ${kb(total)} of a budget of ${kb(BUDGET)}: ${total <= BUDGET ? 'within' : 'OVER'}`);

// The moment the canvas first shows more than the page's background, on the
// page's own clock (0 is the navigation's start).
const FIRST_FRAME = `(() => {
  const look = () => {
    const canvas = document.querySelector('.kirpal-window canvas');
    if (canvas) {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const colours = new Set();
      for (let i = 0; i < data.length && colours.size < 3; i += 4 * 97)
        colours.add(data[i] << 16 | data[i + 1] << 8 | data[i + 2]);
      if (colours.size > 2) { window.kirpalFirstFrame = performance.now(); return; }
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
})();`;

const { server, url } = await serve(dir);
const browser = await launch();
const starts = [];
let heapAtStart = 0, heapAfterGame = 0;
try {
  for (let round = 0; round < ROUNDS; ++round) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await context.newPage();
    await page.addInitScript(FIRST_FRAME);
    await page.goto(url);
    starts.push(await waitFor('the first frame', () => page.evaluate(() => window.kirpalFirstFrame)));
    heapAtStart = Math.max(heapAtStart, await page.evaluate(() => Module.HEAP8.length));
    if (round === 0) {
      // A game to its loss: new game, nine levels up, the loss box answered.
      const box = await page.locator('.kirpal-window canvas').boundingBox();
      const k = box.width / 390;
      const click = (x, y) => page.mouse.click(box.x + x * k, box.y + y * k);
      await click(352, 219);
      for (let i = 0; i < 9; ++i) await click(363, 183);
      await waitFor('the loss box', () => page.evaluate(
        () => [...document.querySelectorAll('.kirpal-box')].some(b => b.style.display !== 'none')), 120000);
      await page.keyboard.press('Enter');
      heapAfterGame = await page.evaluate(() => Module.HEAP8.length);
    }
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
console.log(`start to first frame in headless chromium: median ${median(starts).toFixed(0)} ms ` +
            `of ${ROUNDS} fresh pages (min ${Math.min(...starts).toFixed(0)}, max ${Math.max(...starts).toFixed(0)})`);
console.log(`wasm heap: ${kb(heapAtStart)} at the first frame, ${kb(heapAfterGame)} after a game to its loss`);
