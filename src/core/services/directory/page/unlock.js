(function () {
  const form = document.getElementById('unlockForm');
  const field = document.getElementById('unlockPassphrase');
  const button = document.getElementById('unlockButton');
  const message = document.getElementById('unlockMessage');
  const progress = document.getElementById('unlockProgress');
  const sealed = document.getElementById('lockedContent');
  const sealedPhotos = document.getElementById('lockedPhotos');
  function bytesOf(base64) {
    if (typeof Uint8Array.fromBase64 === 'function') {
      return Uint8Array.fromBase64(base64);
    }
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) {
      bytes[i] = text.charCodeAt(i);
    }
    return bytes;
  }
  function show(text) {
    progress.textContent = '';
    message.textContent = text;
    message.hidden = false;
  }
  // Says what is happening and lets the browser draw it before the next step takes the thread.
  function step(text) {
    progress.textContent = text;
    return new Promise(function (resolve) {
      requestAnimationFrame(function () { setTimeout(resolve, 0); });
    });
  }
  let content = null;
  form.addEventListener('submit', async function (event) {
    event.preventDefault();
    message.hidden = true;
    if (!window.crypto || !window.crypto.subtle) {
      show('This browser cannot open a locked page here. Open it over https or from a file.');
      return;
    }
    button.disabled = true;
    let key;
    let plain;
    try {
      await step('Checking the passphrase\u2026');
      if (content === null) {
        content = bytesOf(sealed.textContent.trim());
      }
      const secret = await crypto.subtle.importKey('raw',
        new TextEncoder().encode(field.value.normalize('NFC')), 'PBKDF2', false, ['deriveKey']);
      key = await crypto.subtle.deriveKey(
        { name: 'PBKDF2', salt: bytesOf(sealed.dataset.salt), iterations: Number(sealed.dataset.iterations), hash: 'SHA-256' },
        secret, { name: 'AES-GCM', length: 256 }, false, ['decrypt']);
      plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: bytesOf(sealed.dataset.nonce) }, key, content);
    } catch (e) {
      button.disabled = false;
      show('Wrong passphrase');
      field.select();
      return;
    }
    field.value = '';
    await step('Opening the directory\u2026');
    document.getElementById('unlock').remove();
    sealed.remove();
    content = null;
    document.body.insertAdjacentHTML('afterbegin', new TextDecoder().decode(plain));
    setUpPage();
    if (location.hash) {
      const target = document.getElementById(location.hash.slice(1));
      if (target) {
        target.scrollIntoView();
      }
    }
    await step('');
    await openPhotos(key);
  });
  // The photos open after the text is on screen: each is a slice of the opened bytes, and a photo
  // that cannot be opened shows the box of a card without one.
  async function openPhotos(key) {
    const images = document.querySelectorAll('img[data-photo]');
    let photoBlob = null;
    if (sealedPhotos) {
      try {
        const photos = bytesOf(sealedPhotos.textContent.trim());
        sealedPhotos.remove();
        photoBlob = new Blob([await crypto.subtle.decrypt(
          { name: 'AES-GCM', iv: bytesOf(sealedPhotos.dataset.nonce) }, key, photos)], { type: 'image/jpeg' });
      } catch (e) {
        photoBlob = null;
      }
    }
    images.forEach(function (img) {
      const [start, length] = img.dataset.photo.split(' ').map(Number);
      if (photoBlob !== null) {
        img.src = URL.createObjectURL(photoBlob.slice(start, start + length, 'image/jpeg'));
      } else {
        const box = document.createElement('div');
        box.className = 'no-photo';
        box.textContent = 'No Photo';
        img.replaceWith(box);
      }
    });
  }
  field.focus();
})();
