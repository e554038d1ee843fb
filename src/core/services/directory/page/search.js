function foldForSearch(text) {
  return text.normalize('NFD').toLowerCase().replace(/\p{M}/gu, '').replace(/\u03C2/g, '\u03C3');
}
let searchTexts = null;
function filterCards(query) {
  const q = foldForSearch(query.trim());
  const cards = document.querySelectorAll('.card');
  if (searchTexts === null || searchTexts.length !== cards.length) {
    searchTexts = Array.from(cards, function (card) {
      return foldForSearch(card.getAttribute('data-search') || '');
    });
  }
  cards.forEach(function (card, i) {
    if (q && !searchTexts[i].includes(q)) {
      card.classList.add('hidden');
    } else {
      card.classList.remove('hidden');
    }
  });
  // Hide region sections that have no visible cards
  document.querySelectorAll('.region-section').forEach(function (section) {
    const visible = section.querySelectorAll('.card:not(.hidden)').length;
    section.style.display = (visible === 0 && q) ? 'none' : '';
  });
}
