// The seat in a browser tab: the machine's screen drawn from the server's records and its text
// kept for a screen reader, the tab's keys, pointer and paste sent back, over one WebSocket
// (monitor/web/protocol.md); Ctrl+Shift+C copies the screen's text.
import {
  canvasHeight, canvasWidth, closeCode, fontLength, fourByThreeAcross, fourByThreeDown, tokenDigits,
} from './wire.js';
import { Connection } from './connection.js';
import { watchKeys, watchPointer } from './input.js';
import { indexedPng } from './png.js';
import { Presenter } from './presenter.js';
import { Screen, msToNextBlink, pixelOf, united } from './screen.js';
import { LiveText, screenText } from './text.js';
import { closeNotice, languageFor, wordsFor } from './words.js';

const language = languageFor([...(navigator.languages ?? []), navigator.language]);
const words = wordsFor(language);

const canvas = document.getElementById('screen');
const fullscreenButton = document.getElementById('fullscreen');
const pictureButton = document.getElementById('picture');
const notice = document.getElementById('notice');
const noticeText = document.getElementById('notice-text');
const noticeAction = document.getElementById('notice-action');

document.documentElement.lang = language;
fullscreenButton.title = words.fullscreen;
fullscreenButton.setAttribute('aria-label', words.fullscreen);
pictureButton.title = words.picture;
pictureButton.setAttribute('aria-label', words.picture);

const screen = new Screen();
const presenter = new Presenter(canvas, screen.shownBytes);
const liveText = new LiveText(document.getElementById('screen-text'), () => screenText(screen));
const token = location.hash.slice(1);
const status = { state: 'connecting', closeCode: null };
const connection = new Connection(`${location.protocol === 'https:' ? 'wss:' : 'ws:'}//${location.host}/seat`, token, {
  seated() {
    status.state = 'open';
    pointer.forget();
    notice.hidden = true;
  },
  records: received,
  dropped() {
    status.state = 'connecting';
    showNotice(words.comingBack);
  },
  ended(code, reason, lost) {
    if (lost) return stop(words.lost, words.newSeat);
    const [text, newSeat] = closeNotice(words, code, reason);
    stop(text, newSeat ? words.newSeat : null);
  },
  unreachable: () => stop(words.unreachable, words.tryAgain),
});
window.kabinet = Object.freeze({
  frame: () => {
    render();
    return new Uint8ClampedArray(screen.shownBytes);
  },
  picture,
  language,
  get state() { return status.state; },
  get closeCode() { return status.closeCode ?? connection.closeCode; },
  get messages() { return connection.messages; },
  get lastMessageAt() { return connection.lastMessageAt; },
});

function showNotice(text, action) {
  noticeText.textContent = text;
  noticeAction.hidden = !action;
  if (action) noticeAction.textContent = action;
  notice.hidden = false;
}
noticeAction.addEventListener('click', () => location.reload());

// What changed drawn, and again at each phase of the blink while something blinks; nothing while
// the tab is hidden, when the next draw brings everything that changed meanwhile. A tab left in
// the background of its window keeps the cursor shown and still, as the window does.
let blinkTimer = 0, notShown = null;
function render() {
  notShown = united(notShown, screen.render(performance.now(), document.hasFocus()));
}
function draw() {
  clearTimeout(blinkTimer);
  if (document.visibilityState === 'hidden') return;
  render();
  if (notShown) presenter.show(notShown);
  notShown = null;
  const period = screen.blinkPeriod(document.hasFocus());
  if (period && status.state !== 'closed') {
    // A millisecond late rather than early, so the phase has turned when it fires.
    blinkTimer = setTimeout(draw, msToNextBlink(performance.now(), period) + 1);
  }
}

document.addEventListener('visibilitychange', draw);
window.addEventListener('focus', draw);
window.addEventListener('blur', draw);

function stop(text, action) {
  status.state = 'closed';
  clearTimeout(blinkTimer);
  canvas.style.cursor = 'default';
  showNotice(text, action);
}

function received(records) {
  for (const record of records) {
    if (record.type === 'bell') beep();
    else if (record.type === 'pointer') canvas.style.cursor = record.held ? 'none' : 'default';
  }
  screen.apply(records);
  liveText.changed();
  draw();
}

// The screen's text on the clipboard: through the clipboard's API where the page has it, else (a
// room on a plain-HTTP address, not a secure context) through the browser's copy event. The bell
// rings when neither takes it.
function copyScreen() {
  const text = screenText(screen);
  if (navigator.clipboard?.writeText) navigator.clipboard.writeText(text).catch(() => copyThroughEvent(text));
  else copyThroughEvent(text);
}
function copyThroughEvent(text) {
  const put = event => {
    event.preventDefault();
    event.clipboardData.setData('text/plain', text);
  };
  document.addEventListener('copy', put);
  const copied = document.execCommand('copy');
  document.removeEventListener('copy', put);
  if (!copied) beep();
}

// The canvas's backing store is the device pixels it covers: its CSS size times the pixel ratio,
// measured again when either changes.
function fit() {
  const bounds = canvas.getBoundingClientRect();
  presenter.resize(Math.round(bounds.width * devicePixelRatio), Math.round(bounds.height * devicePixelRatio));
}
function watchPixelRatio() {
  matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener('change', () => {
    fit();
    watchPixelRatio();
  }, { once: true });
}
new ResizeObserver(fit).observe(canvas);
watchPixelRatio();

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(error => console.error(error));
  else document.documentElement.requestFullscreen?.().catch(error => console.error(error));
}
// The machine's picture as the window's screenshot key saves it: 8-bit indexed, each index its
// colour number, the palette's display colours, and the pixels' shape that shows 640x350 at 4:3.
function picture() {
  const { numbers, palette } = screen.colourNumbers();
  const colours = Array.from(palette, value => {
    const word = pixelOf(value);
    return [word & 0xFF, word >> 8 & 0xFF, word >> 16 & 0xFF];
  });
  return indexedPng(numbers, canvasWidth, canvasHeight, colours, [fourByThreeAcross, fourByThreeDown]);
}
pictureButton.addEventListener('click', () => {
  pictureButton.blur();
  picture().then(png => {
    const link = document.createElement('a');
    const now = new Date(), two = number => String(number).padStart(2, '0');
    link.download = `kabinet-${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}-` +
      `${two(now.getHours())}-${two(now.getMinutes())}-${two(now.getSeconds())}.png`;
    link.href = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }).catch(error => console.error(error));
});
fullscreenButton.addEventListener('click', () => {
  fullscreenButton.blur();
  toggleFullscreen();
});
document.addEventListener('fullscreenchange', () => {
  const full = !!document.fullscreenElement;
  fullscreenButton.hidden = full;
  pictureButton.hidden = full;
  // In fullscreen Esc, Ctrl+W and the like reach the program.
  if (!navigator.keyboard?.lock) return;
  if (full) navigator.keyboard.lock().catch(error => console.error(error));
  else navigator.keyboard.unlock();
});

// The bell's sound, once a gesture has allowed it. The audio context sleeps between bells, so
// that an idle page keeps no audio thread running.
let audio = null, sounding = 0;
function wakeAudio() {
  if (audio) return;
  try {
    audio = new AudioContext();
    audio.suspend().catch(() => {});
  } catch {
    audio = null;
  }
}
function beep() {
  if (!audio) return;
  sounding += 1;
  audio.resume().then(() => {
    const oscillator = audio.createOscillator(), gain = audio.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = 800;
    gain.gain.value = 0.08;
    oscillator.connect(gain).connect(audio.destination);
    oscillator.onended = () => {
      sounding -= 1;
      if (sounding === 0) audio.suspend().catch(() => {});
    };
    oscillator.start();
    oscillator.stop(audio.currentTime + 0.15);
  }).catch(error => {
    sounding -= 1;
    console.error(error);
  });
}

const seat = {
  send: message => connection.send(message),
  seated: () => connection.seated,
  touched: wakeAudio,
};
watchKeys({ ...seat, toggleFullscreen, copy: copyScreen, ring: beep });
const pointer = watchPointer(canvas, { ...seat, placeOf: () => presenter.place });

window.addEventListener('beforeunload', event => {
  if (!connection.seated || navigator.webdriver) return;
  event.preventDefault();
  event.returnValue = '';
});
window.addEventListener('pagehide', () => connection.leave());
window.addEventListener('pageshow', event => {
  if (event.persisted) location.reload();
});

// The room's token: its 16 bytes in hexadecimal, either case.
if (!new RegExp(`^[0-9a-fA-F]{${tokenDigits}}$`).test(token)) {
  status.closeCode = closeCode.notTheToken;
  stop(words.noToken);
} else {
  fetch('/font.bin')
    .then(response => {
      if (!response.ok) throw new Error(`the font: HTTP ${response.status}`);
      return response.arrayBuffer();
    })
    .then(font => {
      if (font.byteLength !== fontLength) throw new Error(`the font: ${font.byteLength} bytes`);
      screen.font = new Uint8Array(font);
      connection.open();
    })
    .catch(error => {
      console.error(`Kabinet: ${error.message}`);
      stop(words.fontMissing, words.tryAgain);
    });
}
