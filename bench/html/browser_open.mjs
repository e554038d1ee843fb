// How long the HTML directory takes to show in the system Chromium (headless): the open page from
// navigation to its load event, and the locked page from pressing Open to the first card on screen.
// Each measurement is a fresh browser page; prints each run and the median.
// Usage: node bench/html/browser_open.mjs OPEN.html LOCKED.html PASSFILE [RUNS]
// (run from the tree: it takes playwright-core from tests/web, installed there by its `npm ci`)
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../tests/web/package.json'));
const { chromium } = require('playwright-core');

const [openPath, lockedPath, passFile, runsText] = process.argv.slice(2);
if (!openPath || !lockedPath || !passFile) {
  console.error('usage: node browser_open.mjs OPEN.html LOCKED.html PASSFILE [RUNS]');
  process.exit(2);
}
const runs = Number(runsText || 5);
const passphrase = readFileSync(passFile, 'utf8').split('\n')[0];
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const browser = await chromium.launch({
  executablePath: process.env.KINFOLIO_CHROMIUM || '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});

async function openPage() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  const start = Date.now();
  await page.goto(pathToFileURL(openPath).href, { waitUntil: 'load', timeout: 120000 });
  const loaded = Date.now() - start;
  await page.close();
  return loaded;
}

async function lockedPage() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(pathToFileURL(lockedPath).href, { waitUntil: 'load', timeout: 120000 });
  await page.fill('#unlockPassphrase', passphrase);
  // The clock runs in the page itself: from the click to the first frame that lays out a card (read in
  // that frame, before the photos are opened after it).
  await page.evaluate(() => {
    document.querySelector('#unlockButton').addEventListener('click', () => {
      window.benchStart = performance.now();
      const poll = () => {
        const card = document.querySelector('.card');
        if (card && card.getBoundingClientRect().height > 0) window.benchShown = performance.now();
        else requestAnimationFrame(poll);
      };
      requestAnimationFrame(poll);
    }, { capture: true, once: true });
  });
  await page.click('#unlockButton');
  await page.waitForFunction(() => window.benchShown !== undefined, null, { timeout: 120000 });
  const shown = await page.evaluate(() => window.benchShown - window.benchStart);
  await page.close();
  return shown;
}

for (const [name, measure] of [['open page: navigation to load event', openPage],
  ['locked page: Open to the first card shown', lockedPage]]) {
  const times = [];
  for (let i = 0; i < runs; ++i) times.push(await measure());
  console.log(`${name}: median ${(median(times) / 1000).toFixed(2)} s (runs: ${times.map((t) => (t / 1000).toFixed(2)).join(', ')})`);
}
await browser.close();
