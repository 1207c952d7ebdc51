// The page as a player keeps it, in Debian's chromium: fitted to any window
// at any pixel ratio at the largest whole factor, each of the game's pixels
// k x k of the screen's, never scrolled or cut, fitted again as the window
// is resized or zoomed; installable as an app; played again with the server
// gone; and a new version served in place of the kept one.
//
//     node tests/web/site.mjs SITE_DIR
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { board, click, drawn, GAME_CANVAS, NEW_GAME, openGame, watchErrors } from './game.mjs';
import { check, launch, launchProfile, runCases, serve, stop, waitFor } from './harness.mjs';

const [dir] = process.argv.slice(2);
const { server, url } = await serve(dir);
const browser = await launch();
const errors = [];

// The canvas as the page lays it out, with the viewport and what scrolls.
function layout(page) {
  return page.evaluate(selector => {
    const canvas = document.querySelector(selector);
    const r = canvas.getBoundingClientRect();
    const hint = document.getElementById('keys');
    const style = hint && getComputedStyle(hint);
    const h = style && style.display !== 'none' && style.visibility === 'visible' && hint.getBoundingClientRect();
    const scroller = document.scrollingElement;
    return {
      width: canvas.width, height: canvas.height, ratio: devicePixelRatio,
      left: r.left, top: r.top, right: r.right, bottom: r.bottom,
      viewW: innerWidth, viewH: innerHeight,
      scrollW: scroller.scrollWidth, scrollH: scroller.scrollHeight,
      hint: h ? { left: h.left, top: h.top, right: h.right, bottom: h.bottom } : null,
    };
  }, GAME_CANVAS);
}

// The whole game, and the hint where it is shown, inside the viewport,
// apart from each other, and nothing to scroll.
function checkInside(l) {
  const slack = 0.01;
  const within = r => r.left >= -slack && r.top >= -slack && r.right <= l.viewW + slack &&
                      r.bottom <= l.viewH + slack;
  check(within(l), `the game lies at ${l.left},${l.top} to ${l.right},${l.bottom} in ${l.viewW} x ${l.viewH}`);
  check(l.scrollW <= l.viewW && l.scrollH <= l.viewH, `the page scrolls: ${l.scrollW} x ${l.scrollH}`);
  if (l.hint) {
    check(within(l.hint), `the hint lies at ${JSON.stringify(l.hint)} in ${l.viewW} x ${l.viewH}`);
    const apart = l.hint.left >= l.right - slack || l.hint.right <= l.left + slack ||
                  l.hint.top >= l.bottom - slack || l.hint.bottom <= l.top + slack;
    check(apart, `the hint ${JSON.stringify(l.hint)} covers the game`);
  }
}

// What the screen shows where the canvas is: a screenshot in device pixels,
// cut at the canvas's place, must have the canvas's size and show each of
// the game's pixels as a k x k square of one colour, the canvas's own.
async function checkCrisp(page, k) {
  const shot = (await page.screenshot({ scale: 'device' })).toString('base64');
  const result = await page.evaluate(async ({ shot, selector, k }) => {
    const canvas = document.querySelector(selector);
    const r = canvas.getBoundingClientRect(), ratio = devicePixelRatio;
    const x0 = r.left * ratio, y0 = r.top * ratio;
    const w = Math.round(r.width * ratio), h = Math.round(r.height * ratio);
    if (Math.abs(x0 - Math.round(x0)) > 0.02 || Math.abs(y0 - Math.round(y0)) > 0.02)
      return `the canvas starts at ${x0},${y0}, between device pixels`;
    if (w !== canvas.width || h !== canvas.height)
      return `the canvas covers ${r.width * ratio} x ${r.height * ratio} device pixels, not ${canvas.width} x ${canvas.height}`;
    const image = await createImageBitmap(await (await fetch('data:image/png;base64,' + shot)).blob());
    const copy = document.createElement('canvas');
    copy.width = w;
    copy.height = h;
    copy.getContext('2d').drawImage(image, -Math.round(x0), -Math.round(y0));
    const seen = copy.getContext('2d').getImageData(0, 0, w, h).data;
    const drawn = canvas.getContext('2d').getImageData(0, 0, w, h).data;
    const near = (a, i, b, j) => Math.abs(a[i] - b[j]) <= 2 && Math.abs(a[i + 1] - b[j + 1]) <= 2 &&
                                 Math.abs(a[i + 2] - b[j + 2]) <= 2;
    let differ = 0, uneven = 0, first = null;
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x) {
        const i = (y * w + x) * 4, corner = ((y - y % k) * w + (x - x % k)) * 4;
        if (!near(seen, i, drawn, i)) { ++differ; first = first || `${x},${y}`; }
        if (!near(seen, i, seen, corner)) ++uneven;
      }
    if (differ || uneven)
      return `${differ} device pixels differ from the canvas's (the first at ${first}), ` +
             `${uneven} break a ${k} x ${k} square`;
    return null;
  }, { shot, selector: GAME_CANVAS, k });
  check(result === null, result);
}

// A fresh page at that viewport and ratio, at its first frame.
function open(width, height, ratio = 1) {
  return openGame(browser, url, errors, { viewport: { width, height }, deviceScaleFactor: ratio });
}

// The page's factor as the canvas tells it, after checking that the canvas
// is a whole number of the game's pixels.
function factorOf(l) {
  const k = l.width / 390;
  check(Number.isInteger(k) && l.height === 470 * k, `the canvas is ${l.width} x ${l.height}`);
  return k;
}

async function piece(page, what) {
  await click(page, NEW_GAME);
  await waitFor(`a piece ${what}`, () => board(page));
}

// The files of the site served from a folder of their own, which a case may
// change, and a server it may end.
function copyOfSite() {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'kirpal-site-'));
  fs.cpSync(dir, copy, { recursive: true });
  return copy;
}

async function keptByItsWorker(page) {
  // Asked again and again: a page that registers no worker is never ready.
  await waitFor('the worker to control the page', () => page.evaluate(
    () => 'serviceWorker' in navigator && navigator.serviceWorker.controller !== null));
}

const cacheNames = page => page.evaluate(() => caches.keys());

const ok = await runCases([
  // The largest k whose 390k x 470k device pixels fit 1280 x 900 CSS pixels.
  ...[[1, 1], [1.25, 2], [1.5, 2], [2, 3], [2.5, 4], [3, 5]].map(([ratio, k]) => [
    `at a pixel ratio of ${ratio} in 1280 x 900 the game is ${k} x ${k} device pixels a pixel, crisp`,
    async () => {
      const page = await open(1280, 900, ratio);
      const l = await layout(page);
      check(factorOf(l) === k, `the factor is ${factorOf(l)}, not ${k}`);
      checkInside(l);
      await checkCrisp(page, k);
      await piece(page, `at ${ratio}`);
      await page.context().close();
    }]),
  // The largest factor that fits, the hint where it has room, nothing cut.
  ...[[1920, 1080, 1, 2], [1280, 900, 1, 1], [800, 500, 1, 1], [390, 844, 3, 3]].map(
    ([width, height, ratio, k]) => [`in ${width} x ${height} at ${ratio} the game fits whole at ${k}`, async () => {
      const page = await open(width, height, ratio);
      const l = await layout(page);
      check(factorOf(l) === k, `the factor is ${factorOf(l)}, not ${k}`);
      checkInside(l);
      await page.context().close();
      return l.hint ? 'with the hint' : 'the hint gave way';
    }]),
  ...[[500, 400], [390, 300]].map(([width, height]) => [
    `in ${width} x ${height} the game is smaller, whole, and plays`, async () => {
      const page = await open(width, height);
      const l = await layout(page);
      checkInside(l);
      check(l.bottom - l.top < 470 && l.right - l.left < 390, `the game is ${l.right - l.left} x ${l.bottom - l.top}`);
      // No more than the height holds, and no less.
      check(Math.abs((l.bottom - l.top) - Math.min(height, width * 470 / 390)) < 1,
            `the game is ${l.bottom - l.top} high in ${width} x ${height}`);
      await piece(page, 'in the small game');
      await page.context().close();
    }]),
  ['a window resized from 1920 x 1080 to 800 x 500 fits the game again, drawn', async () => {
    const page = await open(1920, 1080);
    check(factorOf(await layout(page)) === 2, 'not at 2 to begin with');
    await piece(page, 'before the resize');
    await page.setViewportSize({ width: 800, height: 500 });
    await waitFor('the game at 1', async () => factorOf(await layout(page)) === 1);
    checkInside(await layout(page));
    await waitFor('the game drawn again', () => drawn(page));
    check(await board(page), 'the piece is gone from the board');
    await checkCrisp(page, 1);
    await page.context().close();
  }],
  // A zoom gives the same device pixels more or fewer CSS pixels: the
  // factor stays, and the canvas's CSS size follows, so that it is not
  // stretched (the emulated zoom of a 1280 x 900 window).
  ...[[1.1, 1164, 818], [1.25, 1024, 720], [1.5, 853, 600]].map(([zoom, width, height]) => [
    `a zoom to ${Math.round(zoom * 100)} % keeps the game's pixels the screen's, and clicks land`, async () => {
      const page = await open(1280, 900);
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: zoom, mobile: false });
      await waitFor('the page zoomed', async () => {
        const l = await layout(page);
        return Math.abs(l.ratio - zoom) < 1e-6 && Math.abs((l.right - l.left) * zoom - 390) < 0.05;
      });
      const l = await layout(page);
      check(factorOf(l) === 1, `the factor is ${factorOf(l)}`);
      checkInside(l);
      await checkCrisp(page, 1);
      await piece(page, `at ${Math.round(zoom * 100)} %`);
      await page.context().close();
    }]),
  ['the page is installable, and its manifest\'s icons load at their sizes', async () => {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kirpal-profile-'));
    const context = await launchProfile(profile, { viewport: { width: 1280, height: 900 } });
    const page = context.pages()[0] || await context.newPage();
    watchErrors(page, errors);
    await page.goto(url);
    await waitFor('the first frame', () => drawn(page));
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await waitFor('the manifest read', async () => {
      const answer = await cdp.send('Page.getInstallabilityErrors');
      return answer.installabilityErrors.some(e => e.errorId === 'manifest-empty') ? null : answer;
    });
    check(installabilityErrors.length === 0,
          `installability errors: ${installabilityErrors.map(e => e.errorId).join(', ')}`);
    const icons = await page.evaluate(async () => {
      const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
      return Promise.all(manifest.icons.map(icon => new Promise(resolve => {
        const image = new Image();
        image.onload = () => resolve([icon.src, icon.sizes, `${image.naturalWidth}x${image.naturalHeight}`]);
        image.onerror = () => resolve([icon.src, icon.sizes, 'missing']);
        image.src = new URL(icon.src, document.querySelector('link[rel=manifest]').href);
      })));
    });
    check(icons.length >= 2, `icons: ${JSON.stringify(icons)}`);
    for (const [src, sizes, loaded] of icons) check(sizes === loaded, `${src}: ${loaded}, not ${sizes}`);
    await context.close();
    fs.rmSync(profile, { recursive: true });
    return icons.map(([src]) => src).join(', ');
  }],
  ['after one visit the game starts and plays with the server gone', async () => {
    const site = copyOfSite();
    const own = await serve(site);
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    watchErrors(page, []);  // the failed requests offline are the point
    await page.goto(own.url);
    await waitFor('the first frame', () => drawn(page));
    await keptByItsWorker(page);
    await stop(own.server);
    await context.setOffline(true);
    await page.reload();
    await waitFor('the first frame offline', () => drawn(page));
    await piece(page, 'offline');
    await context.close();
    fs.rmSync(site, { recursive: true });
  }],
  ['a new version served replaces the kept files', async () => {
    const site = copyOfSite();
    const own = await serve(site);
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const page = await context.newPage();
    await page.goto(own.url);
    await keptByItsWorker(page);
    const [before] = await cacheNames(page);
    check(/^kirpal-/.test(before), `the cache is ${before}`);
    // Another version: its worker names another cache, and the page differs.
    const worker = path.join(site, 'sw.js'), index = path.join(site, 'index.html');
    fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(before, 'kirpal-9.9.9.9'));
    fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<title>', '<meta name="kirpal-next" content="1">\n<title>'));
    await page.reload();
    await waitFor('the new page', () => page.evaluate(() => document.querySelector('meta[name=kirpal-next]') !== null));
    await waitFor('the old cache gone', async () => JSON.stringify(await cacheNames(page)) === '["kirpal-9.9.9.9"]');
    // And it is the new version that is kept.
    await stop(own.server);
    await context.setOffline(true);
    await page.reload();
    await waitFor('the first frame offline', () => drawn(page));
    check(await page.evaluate(() => document.querySelector('meta[name=kirpal-next]') !== null),
          'offline, the old page came back');
    await context.close();
    fs.rmSync(site, { recursive: true });
  }],
  ['no page had a console error', async () => {
    check(errors.length === 0, `console errors: ${errors.join(' | ')}`);
  }],
]);
await browser.close();
server.close();
process.exit(ok ? 0 : 1);
