// The tab's keys, paste and pointer as the wire's records (protocol.md: a press from its
// physical key, the text the layout made of it; a paste; the canvas pixel under the pointer).
import { buttonsMask, namedKeys, physicalKey, pressFlag } from './wire.js';
import * as records from './records.js';
import { canvasPixelAt, letterbox } from './presenter.js';

const letterC = 'C'.charCodeAt(0) - 65, letterV = 'V'.charCodeAt(0) - 65;

// KeyboardEvent.code to the physical keys of the wire: [key, number].
export function physicalKeyOf(code) {
  let match = /^Key([A-Z])$/.exec(code);
  if (match) return [physicalKey.letter, match[1].charCodeAt(0) - 65];
  match = /^F([1-9]|1[0-2])$/.exec(code);
  if (match) return [physicalKey.function, Number(match[1])];
  match = /^Numpad([0-9])$/.exec(code);
  if (match) return [physicalKey.keypadDigit, Number(match[1])];
  return [namedKeys.get(code) ?? physicalKey.other, 0];
}

// Keys that only change others: no press of their own.
const modifierKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper',
                              'CapsLock', 'NumLock', 'Fn', 'FnLock', 'Symbol', 'SymbolLock']);
const modifierCodes = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight',
                               'MetaLeft', 'MetaRight', 'OSLeft', 'OSRight', 'CapsLock', 'NumLock']);

// The modifiers of a key press as the wire has them. Some hosts report AltGr as Ctrl+Alt
// besides: then neither of those is held by itself.
function modifiersOf(event, altSides) {
  const altGraph = event.getModifierState('AltGraph');
  const asCtrlAlt = altGraph && event.ctrlKey && event.altKey;
  const rightAlt = event.altKey && altSides.right;
  return {
    shift: event.shiftKey,
    ctrl: event.ctrlKey && !asCtrlAlt,
    alt: event.altKey && !asCtrlAlt && (altSides.left || !altSides.right),
    altGr: altGraph || rightAlt,
    numLock: event.getModifierState('NumLock'),
    repeat: event.repeat,
  };
}

export function flagsOf(modifiers) {
  return Object.entries(pressFlag).reduce((flags, [name, bit]) => (modifiers[name] ? flags | bit : flags), 0);
}

// Watches the tab's keys and paste: send(message) takes a record for the seat, seated() tells
// whether it has one; the page keeps the full-screen keys (toggleFullscreen), the copy of the
// screen's text (copy, Ctrl+Shift+C) and the browser's paste; touched() is told of every key, for
// the bell's sound; ring() sounds the bell for a paste cut to the record's room.
export function watchKeys({ send, seated, toggleFullscreen, copy, touched, ring }) {
  const altSides = { left: false, right: false };
  window.addEventListener('keyup', event => {
    if (event.code === 'AltLeft') altSides.left = false;
    if (event.code === 'AltRight') altSides.right = false;
  }, true);
  window.addEventListener('blur', () => {
    altSides.left = altSides.right = false;
  });
  window.addEventListener('keydown', event => {
    touched();
    if (event.code === 'AltLeft') altSides.left = true;
    if (event.code === 'AltRight') altSides.right = true;
    if (!event.altKey) altSides.left = altSides.right = false;
    // Meta combinations are the host's; a composition is the input method's.
    if (event.isComposing || event.metaKey) return;
    if (modifierCodes.has(event.code) || modifierKeys.has(event.key)) return;
    const modifiers = modifiersOf(event, altSides);
    const [key, number] = physicalKeyOf(event.code);
    const enter = key === physicalKey.enter || key === physicalKey.keypadEnter;
    if (event.code === 'F11' || (enter && (modifiers.alt || modifiers.altGr))) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (key === physicalKey.letter && number === letterC && modifiers.ctrl && modifiers.shift && !modifiers.alt) {
      event.preventDefault();
      if (!event.repeat) copy();
      return;
    }
    // The browser's paste brings the text.
    const pastes = (key === physicalKey.insert && modifiers.shift && !modifiers.ctrl && !modifiers.alt) ||
                   (key === physicalKey.letter && number === letterV && modifiers.ctrl && !modifiers.alt &&
                    !modifiers.shift);
    if (pastes || !seated()) return;
    event.preventDefault();
    send(records.press(key, number, flagsOf(modifiers)));
    if ([...event.key].length === 1 && !modifiers.ctrl && !modifiers.alt) send(records.text(event.key));
  }, true);
  document.addEventListener('paste', event => {
    if (!seated()) return;
    event.preventDefault();
    const [message, cut] = records.paste(event.clipboardData?.getData('text/plain') ?? '');
    if (message) send(message);
    if (cut) ring();
  });
}

// Watches the pointer over the canvas: at most one move a frame, a button at once. placeOf()
// is where the picture lies in the canvas's device pixels; forget() makes the next position go
// out even when it is the last one sent (a new connection).
export function watchPointer(canvas, { send, seated, placeOf, touched }) {
  let at = null, sent = null, frame = 0;
  function sendNow() {
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
    if (!seated() || !at) return;
    if (sent && sent.x === at.x && sent.y === at.y && sent.buttons === at.buttons) return;
    sent = at;
    send(records.mouse(at.x, at.y, at.buttons));
  }
  function take(event) {
    const bounds = canvas.getBoundingClientRect();
    const pixel = canvasPixelAt((event.clientX - bounds.left) * devicePixelRatio,
                                (event.clientY - bounds.top) * devicePixelRatio, placeOf() ?? letterbox(0, 0));
    at = { x: pixel.x, y: pixel.y, buttons: event.buttons & buttonsMask };
  }
  canvas.addEventListener('pointermove', event => {
    take(event);
    // A button pressed or let go while another is held comes as a move.
    if (event.button !== -1) sendNow();
    else frame ||= requestAnimationFrame(sendNow);
  });
  canvas.addEventListener('pointerdown', event => {
    touched();
    event.preventDefault();  // no autoscroll on the middle button, no selection
    canvas.setPointerCapture(event.pointerId);
    take(event);
    sendNow();
  });
  canvas.addEventListener('pointerup', event => {
    take(event);
    sendNow();
  });
  canvas.addEventListener('contextmenu', event => event.preventDefault());
  return { forget: () => { sent = null; } };
}
