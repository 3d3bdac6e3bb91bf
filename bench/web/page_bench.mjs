// The page's speed in headless chromium, from file://: how soon it is
// ready, how soon the table of a 1,000-member archive is drawn, and its two
// heavy calls timed around the call in the page (the best of three), as
// call_times times them natively; or (workers) each WAV file coded as the
// page codes a dropped one, in its workers (two for a stereo sound), from
// the drop to the download button, the best of three.
//
//   node page_bench.mjs PAGE ARCHIVE decode|code|workers FILE...
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';

const require = createRequire(path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../tests/web/package.json'));
const { chromium } = require('playwright-core');
const [pagePath, archive, mode, ...files] = process.argv.slice(2);
const chromiumPath = process.env.QVS_CHROMIUM ||
  (process.env.PATH || '').split(path.delimiter).map((d) => path.join(d, 'chromium')).find((p) => fs.existsSync(p));
const browser = await chromium.launch({
  executablePath: chromiumPath,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage();
const start = Date.now();
await page.goto(pathToFileURL(path.resolve(pagePath)).href);
await page.waitForSelector('body[data-ready="true"]');
console.log(`ready ${(Date.now() - start) / 1000}`);
const opened = Date.now();
await page.setInputFiles('#open', archive);
await page.waitForFunction(() => document.querySelectorAll('#table-body tr[data-index]').length > 0 &&
  ![...document.querySelectorAll('#table-body td.sound')].some((cell) => cell.textContent === '…'));
console.log(`table ${(Date.now() - opened) / 1000}`);
for (const file of mode === 'workers' ? files : []) {
  let best = Infinity;
  for (let run = 0; run < 3; run += 1) {
    const buttons = await page.$$eval('#loose-list button', (list) => list.length);
    const begin = Date.now();
    await page.setInputFiles('#open', file);
    await page.waitForFunction((count) => document.querySelectorAll('#loose-list button').length > count,
      buttons, { polling: 5, timeout: 600000 });
    best = Math.min(best, (Date.now() - begin) / 1000);
  }
  console.log(`${file} ${best.toFixed(6)}`);
}
for (const file of mode === 'workers' ? [] : files) {
  const bytes = Array.from(fs.readFileSync(file));
  const seconds = await page.evaluate(async ({ data, decode }) => {
    const engine = await QvsEngine();
    const input = new Uint8Array(data);
    const at = engine._malloc(input.length);
    engine.HEAPU8.set(input, at);
    let best = Infinity;
    for (let run = 0; run < 3; run += 1) {
      const begin = performance.now();
      const answer = decode ? engine._web_decode(at, input.length) : engine._web_put_back(at, input.length, 0, 0);
      const spent = (performance.now() - begin) / 1000;
      if (!answer) {
        throw new Error('refused');
      }
      best = Math.min(best, spent);
    }
    return best;
  }, { data: bytes, decode: mode === 'decode' });
  console.log(`${file} ${seconds.toFixed(6)}`);
}
await browser.close();
