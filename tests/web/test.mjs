// The HTML directory's live search, print and narrow layouts and the locked page in a real browser
// (the system Chromium, headless).
// Usage: node test.mjs FIXTURE.html SAMPLE.html LOCKED_FIXTURE.html LOCKED_SAMPLE.html PASSFILE
//   FIXTURE.html         written by html_fixture_page: a small organisation whose content the checks know
//   SAMPLE.html          written by `kinfolio-cli --sample html --regionwise`
//   LOCKED_FIXTURE.html  the fixture locked in C++ with the passphrase in PASSFILE, without dates of
//                        birth and addresses
//   LOCKED_SAMPLE.html   written by `kinfolio-cli --sample html --omit dob,address --noindex
//                        --passphrase-file -` with the same passphrase on standard input
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';
import { chromium } from 'playwright-core';

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const [fixturePath, samplePath, lockedFixturePath, lockedSamplePath, passFile] = process.argv.slice(2);
if (!fixturePath || !samplePath || !lockedFixturePath || !lockedSamplePath || !passFile) {
  console.error('usage: node test.mjs FIXTURE.html SAMPLE.html LOCKED_FIXTURE.html LOCKED_SAMPLE.html PASSFILE');
  process.exit(2);
}
const passphrase = readFileSync(passFile, 'utf8').split('\n')[0];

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
async function open(path, viewport = { width: 1280, height: 900 }, options = {}) {
  const page = await browser.newPage({ viewport, ...options });
  const problems = [];
  page.on('pageerror', (e) => problems.push(`script error: ${e.message}`));
  page.on('dialog', async (d) => { problems.push(`dialog: ${d.message()}`); await d.dismiss(); });
  page.on('request', (r) => { if (!['file:', 'data:', 'blob:'].some((s) => r.url().startsWith(s))) problems.push(`request: ${r.url()}`); });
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
// The cards the overall table of contents still lists, in its order.
const visibleTocTargets = (page) => page.$eval('.toc', (toc) => [...toc.querySelectorAll('tbody tr')]
  .filter((r) => r.offsetParent !== null).map((r) => r.querySelector('a').getAttribute('href').slice(1)));
const countLine = (page) => page.$eval('#searchCount', (p) => p.firstChild ? p.firstChild.textContent : '');

// The serious and critical accessibility faults axe-core finds on the page as it is now.
async function accessibilityFaults(page) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
}

describe('search on the fixture page', () => {
  let page;
  let problems;
  before(async () => ({ page, problems } = await open(fixturePath)));
  after(async () => {
    assert.deepEqual(problems, []);
    await page.close();
  });

  // East: é before İ (accents and case do not decide the order), then Greek, then Hebrew. Unassigned: '"' sorts before '<',
  // so the script name comes first.
  const allCards = ['m60', 'm70', 'm80', 'm90', 'm10', 'm20', 'm50', 'm40', 'm30'];
  const tocOrder = (cards) => [...cards].sort((a, b) => allTocTargets.indexOf(a) - allTocTargets.indexOf(b));
  let allTocTargets;
  const allSections = ['East', 'North', 'South', 'Unassigned'];

  test('everything shows before anything is typed', async () => {
    assert.deepEqual(await visibleCardIds(page), allCards);
    allTocTargets = await visibleTocTargets(page);
    assert.deepEqual([...allTocTargets].sort(), [...allCards].sort());
    assert.equal(await countLine(page), '');
    assert.deepEqual(await visibleSectionTitles(page), allSections);
    assert.deepEqual(await visibleSeparators(page), allSections);
  });

  const cases = [
    // [what, query, visible cards, visible sections]
    ['a family member name', 'greta', ['m20'], ['South']],
    ['a member phone', '555-1111', ['m10'], ['North']],
    ['a family name, any case', 'BERGSTROM', ['m10'], ['North']],
    ['blanks around the query', '   carl   ', ['m20'], ['South']],
    ['part of a name in several cards', 'a', ['m60', 'm70', 'm10', 'm20', 'm50'], ['East', 'North', 'South']],
    ['an address', 'harbour', [], []],
    ['an e-mail address', 'mailbox', [], []],
    ['a family member phone', '555-9999', [], []],
    ['markup typed as text', '<img src=x', ['m30'], ['Unassigned']],
    ['an ampersand in a family name', 'fish & <chips>', ['m40'], ['Unassigned']],
    ['only blanks', '   ', allCards, allSections],
    ['a name without its accent', 'elodie', ['m60'], ['East']],
    ['a name with its accent', 'Élodie', ['m60'], ['East']],
    ['a dotted capital I as a plain i', 'ismail', ['m70'], ['East']],
    ['Greek capitals by their lower-case spelling', 'οδυσσέας', ['m80'], ['East']],
    ['Greek capitals by themselves', 'ΟΔΥΣΣΕΑΣ', ['m80'], ['East']],
    ['a Hebrew family name', 'כהן', ['m90'], ['East']],
    ['the last of forty family members', 'child 40', ['m60'], ['East']],
    ['a dotless i as a plain i', 'yilmaz', ['m70'], ['East']],
    ['Ł as l and Ø as o', 'lukasz ostergaard', ['m70'], ['East']],
    ['Đ and đ as d', 'dorde', ['m70'], ['East']],
    ['ß as ss', 'strasse', ['m70'], ['East']],
    ['Æ as ae and ø as o', 'aero', ['m70'], ['East']],
    ['Œ as oe', 'oedipus', ['m70'], ['East']],
    ['a phone by its digits alone', '5551111', ['m10'], ['North']],
    ['a phone with other separators', '(555) 1111', ['m10'], ['North']],
    ['a phone with its country code', '+33478000000', ['m60'], ['East']],
    ['a phone in groups of its own', '33 4780 0000', ['m60'], ['East']],
  ];
  for (const [what, query, cards, sections] of cases) {
    test(`searching ${what} (${JSON.stringify(query)})`, async () => {
      await search(page, query);
      assert.deepEqual(await visibleCardIds(page), cards);
      assert.deepEqual(await visibleSectionTitles(page), sections);
      // The contents rows and separators of what matches stay, the rest goes with the cards.
      assert.deepEqual(await visibleTocTargets(page), tocOrder(cards));
      const blank = query.trim() === '';
      assert.deepEqual(await visibleSeparators(page), blank ? allSections : sections);
      assert.equal((await visibleTocTitles(page)).length, blank ? 5 : sections.length + (cards.length > 0 ? 1 : 0));
      assert.equal(await countLine(page),
        blank ? '' : cards.length === 0 ? 'No family matches' : cards.length === 1 ? '1 family' : `${cards.length} families`);
    });
  }

  test('Enter and the link under the box go to the first match', async () => {
    await search(page, 'greta');
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.locator('#searchInput').press('Enter');
    await page.waitForFunction(() => location.hash === '#m20');
    const target = await page.locator('#m20').boundingBox();
    const top = await page.locator('header').boundingBox();
    assert.ok(target.y >= top.y + top.height - 1 && target.y < 900, `the first match is at ${target.y}px`);
    await search(page, 'oedipus');
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.locator('#searchCount a').click();
    await page.waitForFunction(() => location.hash === '#m70');
    const header = await page.locator('header').boundingBox();
    const card = await page.locator('#m70').boundingBox();
    assert.ok(card.y >= header.y + header.height - 1, `card top ${card.y} hidden under the header`);
  });

  test('clearing the field shows everything again', async () => {
    await search(page, 'harbour');
    assert.deepEqual(await visibleSectionTitles(page), []);
    await search(page, '');
    assert.deepEqual(await visibleCardIds(page), allCards);
    assert.deepEqual(await visibleSectionTitles(page), allSections);
    assert.deepEqual(await visibleSeparators(page), allSections);
    assert.deepEqual(await visibleTocTargets(page), allTocTargets);
    assert.equal(await countLine(page), '');
  });

  test('names full of markup show literally and run nothing', async () => {
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.textContent('#m30 .card-name'), `<img src=x onerror="window.__pwned='img'">`);
    assert.equal(await page.textContent('#m40 .card-name'), `"><script>window.__pwned='script'</script>`);
    assert.equal(await page.textContent('#m40 .card-family'), 'Fish & <Chips> (40)');
    assert.equal(await page.textContent('header h1'), 'Harbour <Club> & "Friends"');
    assert.equal(await page.title(), 'Harbour <Club> & "Friends" — Regionwise Directory');
    assert.equal(await page.locator('script').count(), 1);
    // The only image is the one real photo; the text that is no image shows the No Photo box.
    const images = await page.$$eval('img', (imgs) => imgs.map((i) => [i.closest('.card').id, i.naturalWidth]));
    assert.deepEqual(images, [['m10', 12]]);
    assert.equal(await page.textContent('#m50 .no-photo'), 'No Photo');
  });

  test('an address keeps its line breaks', async () => {
    await search(page, '');
    const address = await page.locator('#m60 .card-detail span').first().innerText();
    assert.equal(address, '4 Rue Haute\nAppartement 2\n69001 Lyon');
  });

  test('a large family takes a row of its own, leaving no blank beside it', async () => {
    const big = await page.locator('#m60').boundingBox();
    const grid = await page.$eval('#m60', (c) => { const g = c.parentElement; const s = getComputedStyle(g);
      const r = g.getBoundingClientRect(); return { x: r.x + parseFloat(s.paddingLeft) + parseFloat(s.borderLeftWidth),
        width: g.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight) }; });
    assert.ok(Math.abs(big.width - grid.width) <= 1, `the card is ${big.width}px of a ${grid.width}px grid`);
    for (const other of ['#m70', '#m80']) {
      const box = await page.locator(other).boundingBox();
      assert.ok(box.y + box.height <= big.y || box.y >= big.y + big.height, `${other} stands beside the large family`);
    }
  });

  test('names in a right-to-left script read in their own direction', async () => {
    const dirs = await page.$$eval('#m90 .card-name, #m90 .card-family span, .toc a[href="#m90"]',
      (els) => els.map((e) => [e.getAttribute('dir'), getComputedStyle(e).direction]));
    // The name and family name on the card, and the name in the overall and the region's table.
    assert.deepEqual(dirs, [['auto', 'rtl'], ['auto', 'rtl'], ['auto', 'rtl'], ['auto', 'rtl']]);
    assert.equal(await page.$eval('#m10 .card-name', (e) => e.getAttribute('dir')), null);
  });

});

describe('navigation and layouts', () => {
  for (const [width, height, maxHeader] of [[1280, 400, 90], [360, 640, 48]]) {
    test(`a table-of-contents link brings its card below the sticky header at ${width}px`, async () => {
      // A short window, so that the card is scrolled to rather than already in view.
      const { page, problems } = await open(fixturePath, { width, height });
      await page.locator('.toc').first().getByRole('link', { name: 'Olga Photo' }).click();
      await page.waitForFunction(() => location.hash === '#m50' && window.scrollY > 0);
      const header = await page.locator('header').boundingBox();
      const card = await page.locator('#m50').boundingBox();
      assert.ok(header.height <= maxHeader, `the header is ${header.height}px high`);
      assert.ok(card.y >= header.y + header.height - 1, `card top ${card.y} hidden under the header (${header.height})`);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  for (const width of [320, 360, 768, 1280]) {
    test(`nothing is cut off or wider than the screen at ${width}px`, async () => {
      const { page, problems } = await open(fixturePath, { width, height: 800 });
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `page is ${overflow}px wider than the screen`);
      // Every cell of every card lies inside its card: the card clips what sticks out.
      const cut = await page.$$eval('.card', (cards) => cards.flatMap((card) => {
        const box = card.getBoundingClientRect();
        return [...card.querySelectorAll('td, .card-name, .card-family, .card-detail span')]
          .filter((e) => { const r = e.getBoundingClientRect(); return r.right > box.right + 0.5 || e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflow === 'hidden'; })
          .map((e) => `${card.id}: ${e.textContent}`);
      }));
      assert.deepEqual(cut, []);
      assert.deepEqual(await accessibilityFaults(page), []);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }

  test('printing hides the search and lays cards out in two columns', async () => {
    const { page, problems } = await open(fixturePath);
    await page.emulateMedia({ media: 'print' });
    assert.equal(await page.locator('.search-bar').isVisible(), false);
    const columns = await page.$eval('.card-grid', (g) => getComputedStyle(g).gridTemplateColumns.split(' ').length);
    assert.equal(columns, 2);
    assert.equal(await page.$eval('.region-sep', (s) => getComputedStyle(s).breakBefore), 'page');
    assert.equal(await page.$eval('header', (h) => getComputedStyle(h).position), 'static');
    // Headings read without background graphics: coloured text, no white on a background that is
    // left out.
    for (const selector of ['header h1', '.region-title', '.toc th', '.family-table th']) {
      const [color, background] = await page.$eval(selector, (e) => [getComputedStyle(e).color,
        getComputedStyle(e.closest('tr') || e).backgroundColor]);
      assert.notEqual(color, 'rgb(255, 255, 255)', `${selector} prints white`);
      assert.equal(background, 'rgba(0, 0, 0, 0)', `${selector} depends on its background`);
    }
    // The contents table fits the printable width of an A4 page (about 700 CSS pixels).
    await page.setViewportSize({ width: 700, height: 1000 });
    const wide = await page.$$eval('.toc table', (tables) => tables.filter((t) => t.scrollWidth > t.parentElement.clientWidth).length);
    assert.equal(wide, 0);
    const pdf = await page.pdf({ format: 'A4' });
    assert.ok(pdf.length > 1000);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('phone numbers stay on one line in the tables', async () => {
    const { page, problems } = await open(fixturePath, { width: 375, height: 800 });
    // Each number on one line; a field of two numbers may break between them, and a run of digits
    // too long for any number wraps rather than widening the table.
    const lines = await page.$$eval('.toc td.phone .tel, .family-table td.phone .tel', (cells) => cells
      .map((c) => { const r = document.createRange(); r.selectNodeContents(c); return [c.textContent, new Set([...r.getClientRects()].map((x) => x.top)).size]; }));
    assert.ok(lines.some(([text]) => text === '+33 4 78 00 00 00'));
    assert.ok(lines.some(([text]) => text === '+91 98470 12345'));
    assert.ok(lines.some(([text]) => text === '0484 2345678'));
    assert.ok(!lines.some(([text]) => text.startsWith('777')));
    for (const [text, count] of lines) assert.equal(count, 1, `${text} wraps`);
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

// Types the passphrase into the unlock form and presses Open.
async function unlock(page, text) {
  await page.fill('#unlockPassphrase', text);
  await page.click('#unlockButton');
}

describe('the locked page', () => {
  test('its file holds nothing of the directory', () => {
    const bytes = readFileSync(lockedFixturePath, 'utf8');
    for (const secret of ['Anna Berg', 'Bergstrom', '555-1111', 'Greta', 'Élodie', 'Harbour Road', 'Child 40',
      'data:image/jpeg', 'card-grid"', passphrase]) {
      assert.ok(!bytes.includes(secret), `${secret} is readable in the locked file`);
    }
  });

  test('a wrong passphrase shows the message and reveals nothing', async () => {
    const { page, problems } = await open(lockedFixturePath);
    assert.equal(await page.evaluate(() => window.isSecureContext && !!crypto.subtle), true);
    assert.equal(await page.textContent('#unlockForm h1'), 'Harbour <Club> & "Friends"');
    assert.equal(await page.textContent('#unlockButton'), 'Open');
    assert.equal(await page.locator('#unlockMessage').isVisible(), false);
    assert.deepEqual(await accessibilityFaults(page), []);
    await unlock(page, 'not the passphrase at all');
    await page.waitForSelector('#unlockMessage:not([hidden])');
    assert.equal(await page.textContent('#unlockMessage'), 'Wrong passphrase');
    assert.equal(await page.locator('.card').count(), 0);
    assert.equal(await page.locator('#searchInput').count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the right passphrase opens the directory and its search works', async () => {
    const { page, problems } = await open(lockedFixturePath);
    await unlock(page, 'wrong passphrase first');
    await page.waitForSelector('#unlockMessage:not([hidden])');
    await unlock(page, passphrase);
    await page.waitForSelector('.card');
    assert.equal(await page.locator('#unlock').count(), 0);
    assert.equal(await page.textContent('header h1'), 'Harbour <Club> & "Friends"');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    // Left out before locking: no addresses and no dates of birth.
    assert.equal(await page.locator('.card-detail:has-text("Harbour Road")').count(), 0);
    assert.deepEqual(await page.$$eval('#m20 .family-table th', (th) => th.map((t) => t.textContent)),
      ['#', 'Name', 'Relation', 'Phone']);
    await search(page, 'greta');
    assert.deepEqual(await visibleCardIds(page), ['m20']);
    await search(page, 'elodie');
    assert.deepEqual(await visibleCardIds(page), ['m60']);
    await search(page, '');
    assert.equal((await visibleCardIds(page)).length, 9);
    // The photo opens from its sealed bytes; the text that is no image still shows the box.
    await page.locator('#m10').scrollIntoViewIfNeeded();
    await page.waitForFunction(() => document.querySelector('#m10 img').naturalWidth === 12);
    assert.equal(await page.textContent('#m50 .no-photo'), 'No Photo');
    assert.deepEqual(await accessibilityFaults(page), []);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('without scripts it says why it cannot open', async () => {
    const { page, problems } = await open(lockedFixturePath, undefined, { javaScriptEnabled: false });
    assert.deepEqual(await page.evaluate(() => { const p = document.querySelector('.unlock-body noscript p');
      return p && [p.textContent.startsWith('This page needs JavaScript to open.'), p.getBoundingClientRect().height > 0]; }),
    [true, true]);
    assert.equal(await page.locator('#unlockPassphrase').isVisible(), false);
    assert.equal(await page.locator('#unlockButton').isVisible(), false);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('the sample locked by kinfolio-cli opens and asks search engines to stay away', async () => {
    const { page, problems } = await open(lockedSamplePath);
    assert.equal(await page.$eval('meta[name="robots"]', (m) => m.content), 'noindex, nofollow');
    await unlock(page, passphrase);
    await page.waitForSelector('.card');
    const link = page.locator('.toc').first().locator('tbody a').first();
    const name = await link.textContent();
    const target = (await link.getAttribute('href')).slice(1);
    await search(page, name);
    assert.ok((await visibleCardIds(page)).includes(target));
    assert.equal(await page.locator('.family-table th:has-text("DOB")').count(), 0);
    assert.equal(await page.locator('.card-detail:has-text("📍")').count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
