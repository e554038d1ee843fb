(function () {
  const form = document.getElementById('unlockForm');
  const field = document.getElementById('unlockPassphrase');
  const button = document.getElementById('unlockButton');
  const message = document.getElementById('unlockMessage');
  const sealed = document.getElementById('lockedContent');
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
    message.textContent = text;
    message.hidden = false;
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
    let plain;
    try {
      if (content === null) {
        content = bytesOf(sealed.textContent.trim());
      }
      const secret = await crypto.subtle.importKey('raw',
        new TextEncoder().encode(field.value.normalize('NFC')), 'PBKDF2', false, ['deriveKey']);
      const key = await crypto.subtle.deriveKey(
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
    document.getElementById('unlock').remove();
    sealed.remove();
    document.body.insertAdjacentHTML('afterbegin', new TextDecoder().decode(plain));
    if (location.hash) {
      const target = document.getElementById(location.hash.slice(1));
      if (target) {
        target.scrollIntoView();
      }
    }
  });
  field.focus();
})();
