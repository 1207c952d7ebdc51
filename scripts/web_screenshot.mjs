// Takes the README's picture of the page in Debian's headless chromium: a
// game started, a few pieces moved and dropped, the page captured while the
// next one falls.
//
//     NODE_PATH=build-web/node/node_modules node scripts/web_screenshot.mjs build-web docs/web-chromium.png
import { launch, serve, waitFor } from '../tests/web/harness.mjs';

const [dir, out] = process.argv.slice(2);
const { server, url } = await serve(dir);
const browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 640, height: 600 } });
  await page.goto(url);
  await waitFor('the form', () => page.evaluate(() => document.title.startsWith('К')));
  const canvas = await page.locator('.kirpal-window canvas').boundingBox();
  await page.waitForTimeout(300);
  await page.mouse.click(canvas.x + 352, canvas.y + 219);
  for (const keys of [['ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft', 'ArrowDown'],
                      ['ArrowUp', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowDown'],
                      ['ArrowLeft', 'ArrowDown'], ['ArrowUp', 'ArrowRight', 'ArrowDown']]) {
    await page.waitForTimeout(1200);
    for (const key of keys) await page.keyboard.press(key);
  }
  await page.waitForTimeout(2500);
  await page.screenshot({ path: out });
} finally {
  await browser.close();
  server.close();
}
