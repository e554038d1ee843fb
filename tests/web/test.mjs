// The HTML directory's live search, print and narrow layouts in a real browser (the system Chromium,
// headless). Usage: node test.mjs FIXTURE.html SAMPLE.html
//   FIXTURE.html  written by html_fixture_page: a small organisation whose content the checks know
//   SAMPLE.html   written by `kinfolio-cli --sample html --regionwise`
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [fixturePath, samplePath] = process.argv.slice(2);
if (!fixturePath || !samplePath) {
  console.error('usage: node test.mjs FIXTURE.html SAMPLE.html');
  process.exit(2);
}

let browser;

before(async () => {
  browser = await chromium.launch({
    executablePath: process.env.KINFOLIO_CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
});

// Opens a page and records everything that must never happen: script errors, dialogs, requests
// that leave the file (the page is self-contained).
async function open(path, viewport = { width: 1280, height: 900 }) {
  const page = await browser.newPage({ viewport });
  const problems = [];
  page.on('pageerror', (e) => problems.push(`script error: ${e.message}`));
  page.on('dialog', async (d) => { problems.push(`dialog: ${d.message()}`); await d.dismiss(); });
  page.on('request', (r) => { if (!r.url().startsWith('file:') && !r.url().startsWith('data:')) problems.push(`request: ${r.url()}`); });
  await page.goto(pathToFileURL(path).href);
  return { page, problems };
}

// Types like a person, one key at a time, so the page filters on every keystroke.
async function search(page, text) {
  const field = page.locator('#searchInput');
  await field.fill('');
  await field.dispatchEvent('input');
  if (text.length > 0) await field.pressSequentially(text);
}

const visibleCardIds = (page) => page.$$eval('.card', (cards) =>
  cards.filter((c) => c.offsetParent !== null).map((c) => c.id));
const visibleSectionTitles = (page) => page.$$eval('.region-section', (sections) =>
  sections.filter((s) => s.offsetParent !== null).map((s) => s.querySelector('.region-title').textContent));
const visibleSeparators = (page) => page.$$eval('.region-sep', (seps) =>
  seps.filter((s) => s.offsetParent !== null).map((s) => s.textContent));
const visibleTocTitles = (page) => page.$$eval('.toc', (tocs) =>
  tocs.filter((t) => t.offsetParent !== null).map((t) => t.querySelector('h2').textContent));

describe('search on the fixture page', () => {
  let page;
  let problems;
  before(async () => ({ page, problems } = await open(fixturePath)));
  after(async () => {
    assert.deepEqual(problems, []);
    await page.close();
  });

  // Unassigned: '"' sorts before '<', so the script name comes first.
  const allCards = ['m10', 'm20', 'm50', 'm40', 'm30'];
  const allSections = ['North', 'South', 'Unassigned'];

  test('everything shows before anything is typed', async () => {
    assert.deepEqual(await visibleCardIds(page), allCards);
    assert.deepEqual(await visibleSectionTitles(page), allSections);
    assert.deepEqual(await visibleSeparators(page), allSections);
  });

  const cases = [
    // [what, query, visible cards, visible sections]
    ['a family member name', 'greta', ['m20'], ['South']],
    ['a member phone', '555-1111', ['m10'], ['North']],
    ['a family name, any case', 'BERGSTROM', ['m10'], ['North']],
    ['blanks around the query', '   carl   ', ['m20'], ['South']],
    ['part of a name in several cards', 'a', ['m10', 'm20', 'm50'], ['North', 'South']],
    ['an address', 'harbour', [], []],
    ['an e-mail address', 'mailbox', [], []],
    ['a family member phone', '555-9999', [], []],
    ['markup typed as text', '<img src=x', ['m30'], ['Unassigned']],
    ['an ampersand in a family name', 'fish & <chips>', ['m40'], ['Unassigned']],
    ['only blanks', '   ', allCards, allSections],
  ];
  for (const [what, query, cards, sections] of cases) {
    test(`searching ${what} (${JSON.stringify(query)})`, async () => {
      await search(page, query);
      assert.deepEqual(await visibleCardIds(page), cards);
      assert.deepEqual(await visibleSectionTitles(page), sections);
      // Separators and tables of contents are never hidden, not even the overall one.
      assert.deepEqual(await visibleSeparators(page), allSections);
      assert.equal((await visibleTocTitles(page)).length, 4);
    });
  }

  test('clearing the field shows everything again', async () => {
    await search(page, 'harbour');
    assert.deepEqual(await visibleSectionTitles(page), []);
    await search(page, '');
    assert.deepEqual(await visibleCardIds(page), allCards);
    assert.deepEqual(await visibleSectionTitles(page), allSections);
  });

  test('names full of markup show literally and run nothing', async () => {
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.textContent('#m30 .card-name'), `<img src=x onerror="window.__pwned='img'">`);
    assert.equal(await page.textContent('#m40 .card-name'), `"><script>window.__pwned='script'</script>`);
    assert.equal(await page.textContent('#m40 .card-family'), 'Fish & <Chips> (40)');
    assert.equal(await page.textContent('header h1'), 'Harbour <Club> & "Friends"');
    assert.equal(await page.title(), 'Harbour <Club> & "Friends" — Regionwise Directory');
    assert.equal(await page.locator('script').count(), 1);
    // The only image is the one photo, and its bad source stayed one attribute.
    const images = await page.$$eval('img', (imgs) => imgs.map((i) => [i.className, i.getAttribute('src'), i.getAttribute('onerror')]));
    assert.deepEqual(images, [['card-photo', `data:image/jpeg;base64,x" onerror="window.__pwned='photo'`, null]]);
  });

});

describe('navigation and layouts', () => {
  test('a table-of-contents link brings its card below the sticky header', async () => {
    // A short window, so that the card is scrolled to rather than already in view.
    const { page, problems } = await open(fixturePath, { width: 1280, height: 400 });
    await page.locator('.toc').first().getByRole('link', { name: 'Olga Photo' }).click();
    await page.waitForFunction(() => location.hash === '#m50' && window.scrollY > 0);
    const header = await page.locator('header').boundingBox();
    const card = await page.locator('#m50').boundingBox();
    assert.ok(card.y >= header.y + header.height - 1, `card top ${card.y} hidden under the header (${header.height})`);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('printing hides the search and lays cards out in two columns', async () => {
    const { page, problems } = await open(fixturePath);
    await page.emulateMedia({ media: 'print' });
    assert.equal(await page.locator('.search-bar').isVisible(), false);
    const columns = await page.$eval('.card-grid', (g) => getComputedStyle(g).gridTemplateColumns.split(' ').length);
    assert.equal(columns, 2);
    assert.equal(await page.$eval('.region-sep', (s) => getComputedStyle(s).breakBefore), 'page');
    assert.equal(await page.$eval('header', (h) => getComputedStyle(h).position), 'static');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a phone-sized screen stacks the cards without scrolling sideways', async () => {
    const { page, problems } = await open(samplePath, { width: 375, height: 800 });
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `page is ${overflow}px wider than the screen`);
    const columns = await page.$eval('.card-grid', (g) => getComputedStyle(g).gridTemplateColumns.split(' ').length);
    assert.equal(columns, 1);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe('the sample organisation from kinfolio-cli', () => {
  test('searching for one member keeps that card and clearing restores all', async () => {
    const { page, problems } = await open(samplePath);
    const cards = await visibleCardIds(page);
    assert.ok(cards.length > 1);
    const link = page.locator('.toc').first().locator('tbody a').first();
    const name = await link.textContent();
    const target = (await link.getAttribute('href')).slice(1);
    await search(page, name);
    const shown = await visibleCardIds(page);
    assert.ok(shown.includes(target), `${target} hidden while searching ${name}`);
    assert.ok(shown.length < cards.length);
    await search(page, '');
    assert.deepEqual(await visibleCardIds(page), cards);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
