// Letters that decomposition leaves whole, spelled as a reader types them without a special keyboard.
const searchFolds = { 'ß': 'ss', 'đ': 'd', 'ø': 'o', 'ı': 'i', 'æ': 'ae', 'œ': 'oe', 'ł': 'l', 'ς': 'σ', 'ð': 'd', 'þ': 'th' };
function foldForSearch(text) {
  return text.normalize('NFD').toLowerCase().replace(/\p{M}/gu, '')
    .replace(/[ßđøıæœłςðþ]/g, function (c) { return searchFolds[c]; });
}
// Phone numbers are found by their digits alone, whatever separates them.
function digitsOnly(text) {
  return text.replace(/[\s\-\u2010-\u2015().\[\]+]/g, '');
}
let searchIndex = null;
// The cards with their folded texts and the table-of-contents rows that link to them, made once
// (again if the page's cards change, as when a locked page opens).
function indexPage() {
  const cards = document.querySelectorAll('.card');
  if (searchIndex !== null && searchIndex.cards.length === cards.length) {
    return searchIndex;
  }
  const byId = new Map();
  const entries = Array.from(cards, function (card) {
    const text = foldForSearch(card.getAttribute('data-search') || '');
    const entry = { card: card, text: text, digits: digitsOnly(text), rows: [] };
    byId.set(card.id, entry);
    return entry;
  });
  document.querySelectorAll('.toc tbody a[href^="#"]').forEach(function (link) {
    const entry = byId.get(link.getAttribute('href').slice(1));
    if (entry) {
      entry.rows.push(link.closest('tr'));
    }
  });
  searchIndex = { cards: cards, entries: entries };
  return searchIndex;
}
function showCount(visible, q) {
  const line = document.getElementById('searchCount');
  if (!line) {
    return;
  }
  line.textContent = '';
  if (!q) {
    return;
  }
  if (visible.length === 0) {
    line.textContent = 'No family matches';
    return;
  }
  line.append(visible.length === 1 ? '1 family' : visible.length.toLocaleString('en') + ' families');
  const first = document.createElement('a');
  first.href = '#' + visible[0].id;
  first.textContent = 'Go to the first';
  line.append(first);
}
function filterCards(query) {
  const q = foldForSearch(query.trim());
  const digits = /^[\d\s\-\u2010-\u2015().\[\]+]*\d[\d\s\-\u2010-\u2015().\[\]+]*$/.test(q) ? digitsOnly(q) : '';
  const index = indexPage();
  const visible = [];
  index.entries.forEach(function (entry) {
    const shown = !q || entry.text.includes(q) || (digits !== '' && entry.digits.includes(digits));
    entry.card.classList.toggle('hidden', !shown);
    entry.rows.forEach(function (row) { row.classList.toggle('hidden', !shown); });
    if (shown) {
      visible.push(entry.card);
    }
  });
  // Hide region sections that have no visible cards
  document.querySelectorAll('.region-section').forEach(function (section) {
    const empty = q && section.querySelector('.card:not(.hidden)') === null;
    section.classList.toggle('hidden', !!empty);
  });
  // A table of contents with no row left goes too, and so does the separator of a region with nothing
  // to show.
  document.querySelectorAll('.toc').forEach(function (toc) {
    toc.classList.toggle('hidden', !!q && toc.querySelector('tbody tr:not(.hidden)') === null);
  });
  document.querySelectorAll('.region-sep').forEach(function (sep) {
    let next = sep.nextElementSibling;
    while (next && !next.classList.contains('region-section')) {
      next = next.nextElementSibling;
    }
    sep.classList.toggle('hidden', !!next && next.classList.contains('hidden'));
  });
  showCount(visible, q);
  return visible;
}
function jumpToFirstMatch() {
  const field = document.getElementById('searchInput');
  const first = filterCards(field.value)[0];
  if (first && field.value.trim()) {
    first.scrollIntoView();
    history.replaceState(null, '', '#' + first.id);
  }
}
// Keeps what a link jumps to clear of the sticky header, whatever height the header has now.
function setUpPage() {
  const header = document.querySelector('header');
  const field = document.getElementById('searchInput');
  if (!header || !field) {
    return;
  }
  const root = document.documentElement;
  const measure = function () { root.style.setProperty('--header-height', header.offsetHeight + 'px'); };
  measure();
  if (window.ResizeObserver) {
    new ResizeObserver(measure).observe(header);
  }
  field.addEventListener('keydown', function (event) {
    if (event.key === 'Enter') {
      event.preventDefault();
      jumpToFirstMatch();
    }
  });
}
setUpPage();
