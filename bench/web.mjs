// The browser build's figures, told, not judged against a clock in a test:
// the gzipped size of what a player downloads (every file of the site: the
// page, kirpal.js, kirpal.wasm, the manifest, its icons, the worker) against
// the target of 350 kB; start to first frame in headless chromium, from the
// navigation's start until the canvas shows its picture, for the game and
// for the bare page (bench/bare_page.cpp: one canvas, one picture, the same
// wait, built as the game is), fresh pages of the two alternating (ROUNDS
// each), their medians, spread and ratio against the target of 1.5; how
// many functions ASYNCIFY instruments; how many exception trampolines
// (invoke_*, each a round trip through JavaScript) the game calls before its
// first frame; and the wasm heap at the first frame and after a game played
// to its loss at level 10.
//
//     node bench/web.mjs SITE_DIR BARE_DIR     (bench/web.sh builds and runs it)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { instrumented, readModule } from '../vcl/backend/web/asyncify.mjs';
import { launch, serve, waitFor } from '../tests/web/harness.mjs';

const [site, bare] = process.argv.slice(2);
const ROUNDS = Number(process.env.ROUNDS || 10);
const DOWNLOAD_TARGET = 350 * 1024;
const RATIO_TARGET = 1.5;
const median = values => {
  const s = [...values].sort((a, b) => a - b), m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const kb = bytes => `${(bytes / 1024).toFixed(1)} kB`;

let total = 0;
for (const name of fs.readdirSync(site).sort()) {
  const bytes = fs.readFileSync(path.join(site, name));
  const gzipped = zlib.gzipSync(bytes, { level: 9 }).length;
  total += gzipped;
  console.log(`${name.padEnd(20)} ${kb(bytes.length).padStart(10)}, gzipped ${kb(gzipped).padStart(9)}`);
}
console.log(`download             gzipped ${kb(total)}, target ${kb(DOWNLOAD_TARGET)}: ` +
            `${(total / DOWNLOAD_TARGET).toFixed(2)} of it`);
for (const [what, dir, name] of [['game', site, 'kirpal.wasm'], ['bare page', bare, 'kirpal_bare_page.wasm']]) {
  const module = readModule(path.join(dir, name));
  const done = instrumented(module);
  console.log(`ASYNCIFY instruments ${done ? done.size : 0} of ${module.functions.length - module.imported} ` +
              `functions of the ${what}`);
}

// The moment the canvas first shows more than two colours, on the page's own
// clock (0 is the navigation's start).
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

// The game's kirpal.js with each trampoline counted, and the count kept when
// the first picture goes to a canvas; in a folder of its own, never timed.
function countingCopy() {
  const dir = fs.mkdtempSync(path.join(path.dirname(path.resolve(site)), 'bench-invokes-'));
  for (const name of fs.readdirSync(site)) fs.copyFileSync(path.join(site, name), path.join(dir, name));
  const js = fs.readFileSync(path.join(site, 'kirpal.js'), 'utf8');
  const counted = js.replace(/function (invoke_\w+)\(index([^)]*)\)\{/g, 'function $1(index$2){++kirpalInvokes.calls;');
  const put = 'put(id,rgba,x,y,width,height){';
  if (counted === js || !counted.includes(put)) throw new Error('kirpal.js has no trampolines or no put to count at');
  fs.writeFileSync(path.join(dir, 'kirpal.js'), 'var kirpalInvokes={calls:0,atFirstFrame:-1};\n' +
    counted.replace(put, put + 'if(kirpalInvokes.atFirstFrame<0)kirpalInvokes.atFirstFrame=kirpalInvokes.calls;'));
  fs.rmSync(path.join(dir, 'sw.js'));
  return dir;
}

const game = await serve(site);
const floor = await serve(bare);
const counting = countingCopy();
const counter = await serve(counting);
const browser = await launch();
const starts = { game: [], bare: [] };
let heapAtStart = 0, heapAfterGame = 0, invokes = -1;
try {
  const open = async url => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await context.newPage();
    await page.addInitScript(FIRST_FRAME);
    await page.goto(url);
    return { context, page, start: await waitFor('the first frame', () => page.evaluate(() => window.kirpalFirstFrame)) };
  };
  for (let round = 0; round < ROUNDS; ++round) {
    // Which goes first alternates too, so that neither always finds the
    // browser just warmed by the other.
    for (const which of round % 2 ? ['bare', 'game'] : ['game', 'bare']) {
      const { context, page, start } = await open(which === 'game' ? game.url : floor.url);
      starts[which].push(start);
      if (which === 'game') {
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
      }
      await context.close();
    }
  }
  const { context, page } = await open(counter.url);
  invokes = await waitFor('the trampolines counted', () => page.evaluate(
    () => kirpalInvokes.atFirstFrame >= 0 && kirpalInvokes.atFirstFrame + 1)) - 1;
  await context.close();
} finally {
  await browser.close();
  for (const { server } of [game, floor, counter]) server.close();
  fs.rmSync(counting, { recursive: true, force: true });
}
const tell = (what, values) => `${what} median ${median(values).toFixed(0)} ms (min ${Math.min(...values).toFixed(0)}, ` +
                               `max ${Math.max(...values).toFixed(0)})`;
console.log(`start to first frame in headless chromium, ${ROUNDS} fresh pages each, alternating:`);
console.log(`  ${tell('game     ', starts.game)}`);
console.log(`  ${tell('bare page', starts.bare)}`);
const ratios = starts.game.map((g, i) => g / starts.bare[i]);
console.log(`  ratio ${(median(starts.game) / median(starts.bare)).toFixed(2)} of the medians, target ${RATIO_TARGET} ` +
            `(round by round ${Math.min(...ratios).toFixed(2)} to ${Math.max(...ratios).toFixed(2)})`);
console.log(`exception trampolines (invoke_*) before the game's first frame: ${invokes}`);
console.log(`wasm heap: ${kb(heapAtStart)} at the first frame, ${kb(heapAfterGame)} after a game to its loss`);
