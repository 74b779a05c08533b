// The seat in a browser tab: the machine's screen drawn from the server's records, the tab's
// keys, pointer and paste sent back, over one WebSocket (monitor/web_protocol.md).
'use strict';

(() => {
  const canvasWidth = 640, canvasHeight = 350;
  const textColumns = 80, textRows = 25, cellWidth = 8, cellHeight = 14;
  const textMode = 3, graphicsMode = 9;
  const framesASecond = 70;
  const standardPalette = [0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63];
  const fontLength = 256 * cellHeight;
  const pasteLimit = 65536;
  const resumeForMs = 30000, resumeEveryMs = 1000;

  // The driver's arrow: '#' black, 'o' white, blank clear; its point the top-left pixel.
  const arrowShape = [
    '#          ', '##         ', '#o#        ', '#oo#       ', '#ooo#      ', '#oooo#     ',
    '#ooooo#    ', '#oooooo#   ', '#ooooooo#  ', '#oooooooo# ', '#ooooo#####', '#oo#oo#    ',
    '#o# #oo#   ', '##  #oo#   ', '#    #oo#  ', '     #oo#  ', '      #oo# ', '       ##  ',
  ];
  const arrowWidth = 11, arrowHeight = 18;

  // Pixels are handled as 32-bit words over RGBA bytes, little-endian as every browser's host.
  const black = 0xFF000000, white = 0xFFFFFFFF;

  // A 6-bit colour value (bits from 0 up: blue, green, red at two thirds, then at one third).
  function pixelOf(value) {
    const primary = (twoThirds, oneThird) => (value >> twoThirds & 1) * 0xAA + (value >> oneThird & 1) * 0x55;
    return (black | primary(0, 3) << 16 | primary(1, 4) << 8 | primary(2, 5)) >>> 0;
  }
  const standardColours = standardPalette.map(pixelOf);

  // Rectangles {x, y, w, h} of canvas pixels; null is none.
  function united(a, b) {
    if (!a) return b;
    if (!b) return a;
    const x = Math.min(a.x, b.x), y = Math.min(a.y, b.y);
    return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
  }

  function overlap(a, b) {
    return !!a && !!b && a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  }

  function onCanvas(area) {
    const x = Math.max(area.x, 0), y = Math.max(area.y, 0);
    const right = Math.min(area.x + area.w, canvasWidth), bottom = Math.min(area.y + area.h, canvasHeight);
    return right > x && bottom > y ? { x, y, w: right - x, h: bottom - y } : null;
  }

  // A server message's records, every length and range checked before any is used: a message
  // with one fault is refused whole.
  function decodeMessage(bytes) {
    if (bytes.length === 0) throw new Error('an empty message');
    const records = [];
    let at = 0;
    const u16 = offset => bytes[offset] | bytes[offset + 1] << 8;
    const require = (condition, what) => {
      if (!condition) throw new Error(`${what} (record at byte ${at})`);
    };
    const take = (length, what) => require(at + length <= bytes.length, `a ${what} record cut short`);
    while (at < bytes.length) {
      const type = bytes[at];
      switch (type) {
        case 0x01:
          take(17, 'seat');
          records.push({ type: 'seat', key: bytes.slice(at + 1, at + 17) });
          at += 17;
          break;
        case 0x02: {
          take(2, 'mode');
          const mode = bytes[at + 1];
          require(mode === textMode || mode === graphicsMode, `mode ${mode}`);
          records.push({ type: 'mode', mode });
          at += 2;
          break;
        }
        case 0x03: {
          take(4, 'cells');
          const row = bytes[at + 1], column = bytes[at + 2], count = bytes[at + 3];
          require(row < textRows && column < textColumns && count >= 1 && column + count <= textColumns,
                  `cells ${count} at row ${row} column ${column}`);
          take(4 + 2 * count, 'cells');
          records.push({ type: 'cells', row, column, pairs: bytes.subarray(at + 4, at + 4 + 2 * count) });
          at += 4 + 2 * count;
          break;
        }
        case 0x04: {
          take(9, 'pixels');
          const x = u16(at + 1), y = u16(at + 3), w = u16(at + 5), h = u16(at + 7);
          require(x + w <= canvasWidth && y + h <= canvasHeight, `pixels ${w}x${h} at ${x},${y}`);
          take(9 + w * h, 'pixels');
          const colours = bytes.subarray(at + 9, at + 9 + w * h);
          require(colours.every(colour => colour < 16), 'a pixel colour over 15');
          records.push({ type: 'pixels', x, y, w, h, colours });
          at += 9 + w * h;
          break;
        }
        case 0x05: {
          take(17, 'palette');
          const values = bytes.slice(at + 1, at + 17);
          require(values.every(value => value < 64), 'a palette value over 63');
          records.push({ type: 'palette', values });
          at += 17;
          break;
        }
        case 0x06: {
          take(6, 'cursor');
          const [row, column, visible, first, last] = bytes.subarray(at + 1, at + 6);
          require(row < textRows && column < textColumns && visible <= 1 && first < cellHeight && last < cellHeight,
                  'cursor out of range');
          records.push({ type: 'cursor', row, column, visible: visible === 1, first, last });
          at += 6;
          break;
        }
        case 0x07: {
          take(7, 'pointer');
          const x = u16(at + 1), y = u16(at + 3), drawn = bytes[at + 5], held = bytes[at + 6];
          require(x < canvasWidth && y < canvasHeight && drawn <= 1 && held <= 1, 'pointer out of range');
          records.push({ type: 'pointer', x, y, drawn: drawn === 1, held: held === 1 });
          at += 7;
          break;
        }
        case 0x08:
          records.push({ type: 'bell' });
          at += 1;
          break;
        default:
          require(false, `a record of unknown type ${type}`);
      }
    }
    return records;
  }

  // The old adapter's frame at a time, and its blink phases.
  function frameAt(ms) {
    return Math.floor(ms * framesASecond / 1000);
  }

  function blinkAt(ms) {
    const frame = frameAt(ms);
    return { charactersHidden: Math.floor(frame / 16) % 2 === 1, cursorShown: Math.floor(frame / 8) % 2 === 0 };
  }

  // Milliseconds from ms to the first frame of the next phase of a blink of period frames.
  function msToNextBlink(ms, period) {
    const nextFrame = (Math.floor(frameAt(ms) / period) + 1) * period;
    return nextFrame * 1000 / framesASecond - ms;
  }

  // A text cell's look: what its 8x14 pixels show. Equal looks draw the same pixels.
  function lookOf(character, attribute, hidden, cursorFirst, cursorLast) {
    const cursor = cursorFirst >= 0 ? 1 << 17 | cursorFirst << 18 | cursorLast << 22 : 0;
    return character | attribute << 8 | (hidden ? 1 << 16 : 0) | cursor;
  }

  // The machine's screen as the records describe it, drawn into the 640x350 frame, and the
  // picture shown: the frame with the arrow over it.
  class Screen {
    constructor() {
      this.font = new Uint8Array(fontLength);
      this.frameBytes = new Uint8ClampedArray(canvasWidth * canvasHeight * 4);
      this.frame = new Uint32Array(this.frameBytes.buffer).fill(black);
      this.shownBytes = new Uint8ClampedArray(this.frameBytes.length);
      this.shown = new Uint32Array(this.shownBytes.buffer).fill(black);
      this.mode = textMode;
      this.cells = new Uint8Array(textColumns * textRows * 2);
      this.looks = new Int32Array(textColumns * textRows).fill(-1);
      this.plane = new Uint8Array(canvasWidth * canvasHeight);
      this.planeChanged = null;
      this.palette = Uint8Array.from(standardPalette);
      this.colours = standardColours.slice();
      this.cursor = { row: 0, column: 0, visible: false, first: 0, last: 0 };
      this.pointer = { x: 0, y: 0, drawn: false, held: false };
      this.arrowShown = null;  // {x, y} of the arrow's point in the picture shown
      this.everything = true;
    }

    apply(records) {
      for (const record of records) {
        switch (record.type) {
          case 'mode':
            this.mode = record.mode;
            this.everything = true;
            break;
          case 'cells':
            this.cells.set(record.pairs, (record.row * textColumns + record.column) * 2);
            break;
          case 'pixels':
            for (let row = 0; row < record.h; ++row)
              this.plane.set(record.colours.subarray(row * record.w, (row + 1) * record.w),
                             (record.y + row) * canvasWidth + record.x);
            if (record.w > 0 && record.h > 0) this.planeChanged = united(this.planeChanged, record);
            break;
          case 'palette':
            if (record.values.some((value, number) => value !== this.palette[number])) {
              this.palette.set(record.values);
              this.colours = Array.from(this.palette, pixelOf);
              this.everything = true;
            }
            break;
          case 'cursor':
            this.cursor = record;
            break;
          case 'pointer':
            this.pointer = record;
            break;
        }
      }
    }

    // The period in frames of the blink the picture shows, 0 when nothing blinks.
    blinkPeriod() {
      if (this.mode !== textMode) return 0;
      if (this.cursor.visible) return 8;
      for (let cell = 1; cell < this.cells.length; cell += 2)
        if (this.cells[cell] & 0x80) return 16;
      return 0;
    }

    // Draws what changed at the time ms; the area of the picture shown that changed, or null.
    render(ms) {
      const changed = this.mode === textMode ? this.renderText(blinkAt(ms)) : this.renderGraphics();
      return this.compose(changed);
    }

    renderText(blink) {
      if (this.everything) this.looks.fill(-1);
      this.everything = false;
      const cursor = this.cursor;
      const cursorCell = cursor.visible && blink.cursorShown ? cursor.row * textColumns + cursor.column : -1;
      let top = textRows, bottom = -1, left = textColumns, right = -1;
      for (let row = 0; row < textRows; ++row)
        for (let column = 0; column < textColumns; ++column) {
          const cell = row * textColumns + column;
          const character = this.cells[cell * 2], attribute = this.cells[cell * 2 + 1];
          const hidden = (attribute & 0x80) !== 0 && blink.charactersHidden;
          const withCursor = cell === cursorCell;
          const look = lookOf(character, attribute, hidden, withCursor ? cursor.first : -1, withCursor ? cursor.last : -1);
          if (look === this.looks[cell]) continue;
          this.looks[cell] = look;
          this.drawCell(row, column, character, attribute, hidden, withCursor ? cursor : null);
          top = Math.min(top, row), bottom = row;
          left = Math.min(left, column), right = Math.max(right, column);
        }
      if (bottom < 0) return null;
      return { x: left * cellWidth, y: top * cellHeight, w: (right - left + 1) * cellWidth, h: (bottom - top + 1) * cellHeight };
    }

    drawCell(row, column, character, attribute, hidden, cursor) {
      const foreground = standardColours[attribute & 15], background = standardColours[attribute >> 4 & 7];
      for (let line = 0; line < cellHeight; ++line) {
        let dots = hidden ? 0 : this.font[character * cellHeight + line];
        if (cursor && line >= cursor.first && line <= cursor.last) dots = 0xFF;
        const start = (row * cellHeight + line) * canvasWidth + column * cellWidth;
        for (let dot = 0; dot < cellWidth; ++dot) this.frame[start + dot] = dots << dot & 0x80 ? foreground : background;
      }
    }

    renderGraphics() {
      const area = this.everything ? { x: 0, y: 0, w: canvasWidth, h: canvasHeight } : this.planeChanged;
      this.everything = false;
      this.planeChanged = null;
      if (!area) return null;
      for (let y = area.y; y < area.y + area.h; ++y)
        for (let at = y * canvasWidth + area.x, end = at + area.w; at < end; ++at)
          this.frame[at] = this.colours[this.plane[at]];
      return area;
    }

    // Copies the changed area of the frame into the picture shown and draws the arrow over it
    // wherever it moved or was drawn over.
    compose(changed) {
      const pointer = this.pointer;
      const arrow = pointer.drawn ? { x: pointer.x, y: pointer.y } : null;
      const arrowArea = at => (at ? onCanvas({ x: at.x, y: at.y, w: arrowWidth, h: arrowHeight }) : null);
      const moved = (arrow?.x !== this.arrowShown?.x) || (arrow?.y !== this.arrowShown?.y);
      let area = changed;
      if (moved) area = united(united(area, arrowArea(this.arrowShown)), arrowArea(arrow));
      else if (overlap(changed, arrowArea(arrow))) area = united(area, arrowArea(arrow));
      this.arrowShown = arrow;
      if (!area) return null;
      for (let y = area.y; y < area.y + area.h; ++y) {
        const start = y * canvasWidth + area.x;
        this.shown.set(this.frame.subarray(start, start + area.w), start);
      }
      if (arrow && overlap(area, arrowArea(arrow))) this.drawArrow(arrow);
      return area;
    }

    drawArrow(at) {
      for (let row = 0; row < arrowHeight && at.y + row < canvasHeight; ++row)
        for (let column = 0; column < arrowWidth && at.x + column < canvasWidth; ++column) {
          const dot = arrowShape[row][column];
          if (dot !== ' ') this.shown[(at.y + row) * canvasWidth + at.x + column] = dot === '#' ? black : white;
        }
    }
  }

  // The largest 4:3 rectangle of an output of width x height device pixels, centred.
  function letterbox(width, height) {
    let w = width, h = height;
    if (width * 3 > height * 4) w = Math.floor((height * 4 + 1) / 3);
    else h = Math.floor((width * 3 + 2) / 4);
    w = Math.min(w, width), h = Math.min(h, height);
    return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), w, h };
  }

  // The whole numbers each axis of the picture is repeated by before it is filtered into place.
  function prescaleOf(place) {
    return { x: Math.max(1, Math.floor(place.w / canvasWidth)), y: Math.max(1, Math.floor(place.h / canvasHeight)) };
  }

  // The canvas pixel under a device pixel of the output.
  function canvasPixelAt(px, py, place) {
    const along = (at, start, length, steps) =>
      Math.min(steps - 1, Math.max(0, Math.floor((at - start) * steps / Math.max(1, length))));
    return { x: along(px, place.x, place.w, canvasWidth), y: along(py, place.y, place.h, canvasHeight) };
  }

  // The picture shown on the tab's canvas: repeated by whole numbers with sharp edges, then
  // filtered into the 4:3 rectangle; black around it.
  class Presenter {
    constructor(canvas, shownBytes) {
      this.canvas = canvas;
      this.context = canvas.getContext('2d', { alpha: false });
      this.image = new ImageData(shownBytes, canvasWidth, canvasHeight);
      this.source = document.createElement('canvas');
      this.source.width = canvasWidth, this.source.height = canvasHeight;
      this.sourceContext = this.source.getContext('2d');
      this.prescaled = document.createElement('canvas');
      this.prescaledContext = this.prescaled.getContext('2d');
      this.place = null;
      this.scale = { x: 1, y: 1 };
    }

    resize(width, height) {
      if (this.canvas.width !== width) this.canvas.width = width;
      if (this.canvas.height !== height) this.canvas.height = height;
      this.place = letterbox(width, height);
      this.scale = prescaleOf(this.place);
      this.prescaled.width = canvasWidth * this.scale.x;
      this.prescaled.height = canvasHeight * this.scale.y;
      this.prescaledContext.imageSmoothingEnabled = false;
      this.context.imageSmoothingEnabled = true;
      this.context.imageSmoothingQuality = 'low';
      this.context.fillStyle = '#000';
      this.context.fillRect(0, 0, width, height);
      this.show({ x: 0, y: 0, w: canvasWidth, h: canvasHeight });
    }

    show(area) {
      const place = this.place;
      if (!place || place.w === 0 || place.h === 0) return;
      const { x: kx, y: ky } = this.scale;
      this.sourceContext.putImageData(this.image, 0, 0, area.x, area.y, area.w, area.h);
      this.prescaledContext.drawImage(this.source, area.x, area.y, area.w, area.h,
                                      area.x * kx, area.y * ky, area.w * kx, area.h * ky);
      // The output pixels whose filter reads a changed prescaled pixel: one prescaled pixel
      // around the change, and one output pixel more for rounding.
      const reach = (start, end, placeStart, placeLength, prescaledLength) => {
        const to = at => placeStart + at * placeLength / prescaledLength;
        return [Math.max(placeStart, Math.floor(to(start - 1)) - 1),
                Math.min(placeStart + placeLength, Math.ceil(to(end + 1)) + 1)];
      };
      const [left, right] = reach(area.x * kx, (area.x + area.w) * kx, place.x, place.w, this.prescaled.width);
      const [top, bottom] = reach(area.y * ky, (area.y + area.h) * ky, place.y, place.h, this.prescaled.height);
      const context = this.context;
      context.save();
      context.beginPath();
      context.rect(left, top, right - left, bottom - top);
      context.clip();
      context.drawImage(this.prescaled, place.x, place.y, place.w, place.h);
      context.restore();
    }
  }

  // KeyboardEvent.code to the physical keys of the wire: [key, number].
  const namedKeys = new Map([
    ['NumpadDecimal', 4], ['Enter', 5], ['NumpadEnter', 6], ['Escape', 7], ['Backspace', 8], ['Tab', 9],
    ['ArrowUp', 10], ['ArrowDown', 11], ['ArrowLeft', 12], ['ArrowRight', 13], ['Home', 14], ['End', 15],
    ['PageUp', 16], ['PageDown', 17], ['Insert', 18], ['Delete', 19], ['Pause', 20], ['ScrollLock', 21],
  ]);
  const letterKey = 1, functionKey = 2, keypadDigitKey = 3, enterKey = 5, keypadEnterKey = 6, insertKey = 18;
  const letterV = 'V'.charCodeAt(0) - 65;

  function physicalKey(code) {
    let match = /^Key([A-Z])$/.exec(code);
    if (match) return [letterKey, match[1].charCodeAt(0) - 65];
    match = /^F([1-9]|1[0-2])$/.exec(code);
    if (match) return [functionKey, Number(match[1])];
    match = /^Numpad([0-9])$/.exec(code);
    if (match) return [keypadDigitKey, Number(match[1])];
    return [namedKeys.get(code) ?? 0, 0];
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

  function flagsOf(modifiers) {
    return (modifiers.shift ? 1 : 0) | (modifiers.ctrl ? 2 : 0) | (modifiers.alt ? 4 : 0) | (modifiers.altGr ? 8 : 0) |
           (modifiers.numLock ? 16 : 0) | (modifiers.repeat ? 32 : 0);
  }

  const encoder = new TextEncoder();

  // Text cut to the paste record's room, at a character's boundary.
  function pasteBytes(text) {
    const bytes = encoder.encode(text);
    if (bytes.length <= pasteLimit) return bytes;
    let end = pasteLimit;
    while (end > 0 && (bytes[end] & 0xC0) === 0x80) --end;
    return bytes.subarray(0, end);
  }

  function record(type, bytes) {
    const message = new Uint8Array(1 + bytes.length);
    message[0] = type;
    message.set(bytes, 1);
    return message;
  }

  function closeMessage(event) {
    switch (event.code) {
      // The reason is the program's end: "status N" or "signal N".
      case 1000: return [event.reason ? `The program has ended (${event.reason})` : 'The program has ended', true];
      case 4001: return ['The room is full', false];
      case 4003: return ["This address needs the room's token", false];
      case 4004: return ['The server could not take a message from this page', false];
      case 4005: return ['Powered off: nobody typed for a while', true];
      case 4006: return ['The seat is gone', true];
      case 4008: return ['The server is stopping', false];
      default: return [`The connection closed (code ${event.code})`, true];
    }
  }

  function start() {
    const canvas = document.getElementById('screen');
    const fullscreenButton = document.getElementById('fullscreen');
    const notice = document.getElementById('notice');
    const noticeText = document.getElementById('notice-text');
    const noticeAction = document.getElementById('notice-action');

    const screen = new Screen();
    const presenter = new Presenter(canvas, screen.shownBytes);
    const status = { state: 'connecting', closeCode: null, messages: 0, lastMessageAt: null };
    window.kabinet = Object.freeze({
      frame: () => new Uint8ClampedArray(screen.shownBytes),
      get state() { return status.state; },
      get closeCode() { return status.closeCode; },
      get messages() { return status.messages; },
      get lastMessageAt() { return status.lastMessageAt; },
    });

    function showNotice(text, action) {
      noticeText.textContent = text;
      noticeAction.hidden = !action;
      if (action) noticeAction.textContent = action;
      notice.hidden = false;
    }
    noticeAction.addEventListener('click', () => location.reload());

    let blinkTimer = 0;
    function draw() {
      clearTimeout(blinkTimer);
      const area = screen.render(performance.now());
      if (area) presenter.show(area);
      const period = screen.blinkPeriod();
      if (period && status.state !== 'closed') {
        // A millisecond late rather than early, so the phase has turned when it fires.
        blinkTimer = setTimeout(draw, msToNextBlink(performance.now(), period) + 1);
      }
    }

    function stop(text, action) {
      status.state = 'closed';
      clearTimeout(blinkTimer);
      canvas.style.cursor = 'default';
      showNotice(text, action);
    }

    // The canvas's backing store is the device pixels it covers: its CSS size times the
    // pixel ratio, measured again when either changes.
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
    fullscreenButton.addEventListener('click', () => {
      fullscreenButton.blur();
      toggleFullscreen();
    });
    document.addEventListener('fullscreenchange', () => {
      const full = !!document.fullscreenElement;
      fullscreenButton.hidden = full;
      // In fullscreen Esc, Ctrl+W and the like reach the program.
      if (!navigator.keyboard?.lock) return;
      if (full) navigator.keyboard.lock().catch(error => console.error(error));
      else navigator.keyboard.unlock();
    });

    // The bell's sound, once a gesture has allowed it. The audio context sleeps between bells,
    // so that an idle page keeps no audio thread running.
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

    const token = location.hash.slice(1);
    if (!/^[0-9a-fA-F]{32}$/.test(token)) {
      status.closeCode = 4003;
      stop("This address needs the room's token");
      return;
    }
    const seatUrl = `${location.protocol === 'https:' ? 'wss:' : 'ws:'}//${location.host}/seat`;

    let socket = null;
    let seatKey = null;
    let seated = false;  // the server took hello or resume on the socket open now
    let droppedAt = null;
    let leaving = false;
    let mouseAt = null, mouseSent = null, mouseFrame = 0;

    function send(message) {
      if (seated) socket.send(message);
    }

    function connect(greeting) {
      const ws = new WebSocket(seatUrl);
      ws.binaryType = 'arraybuffer';
      socket = ws;
      ws.onopen = () => ws.send(greeting);
      ws.onmessage = event => {
        if (ws === socket) received(event.data);
      };
      ws.onclose = event => {
        if (ws === socket) closed(event);
      };
    }

    function received(data) {
      status.messages += 1;
      status.lastMessageAt = performance.now();
      if (!(data instanceof ArrayBuffer)) {
        console.error('Kabinet: a text message from the server, left out');
        return;
      }
      let records;
      try {
        records = decodeMessage(new Uint8Array(data));
      } catch (error) {
        console.error(`Kabinet: a server message left out: ${error.message}`);
        return;
      }
      for (const each of records) {
        if (each.type === 'seat') {
          seatKey = each.key;
          seated = true;
          droppedAt = null;
          mouseSent = null;
          status.state = 'open';
          notice.hidden = true;
        } else if (each.type === 'bell') {
          beep();
        } else if (each.type === 'pointer') {
          canvas.style.cursor = each.held ? 'none' : 'default';
        }
      }
      screen.apply(records);
      draw();
    }

    function closed(event) {
      socket = null;
      seated = false;
      status.closeCode = event.code;
      if (leaving) return;
      if (event.code === 1006) {
        if (!seatKey) {
          stop('The server cannot be reached', 'Try again');
          return;
        }
        droppedAt ??= performance.now();
        if (performance.now() - droppedAt >= resumeForMs) {
          stop('The connection is lost', 'New seat');
          return;
        }
        status.state = 'connecting';
        showNotice('The connection dropped: trying again');
        setTimeout(() => {
          if (!leaving) connect(record(0x01, [...encoder.encode(token), ...seatKey]));
        }, resumeEveryMs);
        return;
      }
      const [text, newSeat] = closeMessage(event);
      stop(text, newSeat ? 'New seat' : null);
    }

    // Keys.
    const altSides = { left: false, right: false };
    window.addEventListener('keyup', event => {
      if (event.code === 'AltLeft') altSides.left = false;
      if (event.code === 'AltRight') altSides.right = false;
    }, true);
    window.addEventListener('blur', () => {
      altSides.left = altSides.right = false;
    });
    window.addEventListener('keydown', event => {
      wakeAudio();
      if (event.code === 'AltLeft') altSides.left = true;
      if (event.code === 'AltRight') altSides.right = true;
      if (!event.altKey) altSides.left = altSides.right = false;
      // Meta combinations are the host's; a composition is the input method's.
      if (event.isComposing || event.metaKey) return;
      if (modifierCodes.has(event.code) || modifierKeys.has(event.key)) return;
      const modifiers = modifiersOf(event, altSides);
      const [key, number] = physicalKey(event.code);
      if (event.code === 'F11' || ((key === enterKey || key === keypadEnterKey) && (modifiers.alt || modifiers.altGr))) {
        event.preventDefault();
        if (!event.repeat) toggleFullscreen();
        return;
      }
      // The browser's paste brings the text.
      const pastes = (key === insertKey && modifiers.shift && !modifiers.ctrl && !modifiers.alt) ||
                     (key === letterKey && number === letterV && modifiers.ctrl && !modifiers.alt && !modifiers.shift);
      if (pastes || !seated) return;
      event.preventDefault();
      send(record(0x10, [key, number, flagsOf(modifiers)]));
      if ([...event.key].length === 1 && !modifiers.ctrl && !modifiers.alt) send(record(0x11, encoder.encode(event.key)));
    }, true);
    document.addEventListener('paste', event => {
      if (!seated) return;
      event.preventDefault();
      const bytes = pasteBytes(event.clipboardData?.getData('text/plain') ?? '');
      if (bytes.length > 0) send(record(0x12, bytes));
    });

    // The pointer.
    function sendMouse() {
      if (mouseFrame) cancelAnimationFrame(mouseFrame);
      mouseFrame = 0;
      if (!seated || !mouseAt) return;
      if (mouseSent && mouseSent.x === mouseAt.x && mouseSent.y === mouseAt.y && mouseSent.buttons === mouseAt.buttons)
        return;
      mouseSent = mouseAt;
      send(record(0x13, [mouseAt.x & 255, mouseAt.x >> 8, mouseAt.y & 255, mouseAt.y >> 8, mouseAt.buttons]));
    }
    function pointerAt(event) {
      const bounds = canvas.getBoundingClientRect();
      const at = canvasPixelAt((event.clientX - bounds.left) * devicePixelRatio,
                               (event.clientY - bounds.top) * devicePixelRatio, presenter.place ?? letterbox(0, 0));
      mouseAt = { x: at.x, y: at.y, buttons: event.buttons & 7 };
    }
    canvas.addEventListener('pointermove', event => {
      pointerAt(event);
      // A button pressed or let go while another is held comes as a move.
      if (event.button !== -1) sendMouse();
      else mouseFrame ||= requestAnimationFrame(sendMouse);
    });
    canvas.addEventListener('pointerdown', event => {
      wakeAudio();
      event.preventDefault();  // no autoscroll on the middle button, no selection
      canvas.setPointerCapture(event.pointerId);
      pointerAt(event);
      sendMouse();
    });
    canvas.addEventListener('pointerup', event => {
      pointerAt(event);
      sendMouse();
    });
    canvas.addEventListener('contextmenu', event => event.preventDefault());

    window.addEventListener('beforeunload', event => {
      if (!seated || navigator.webdriver) return;
      event.preventDefault();
      event.returnValue = '';
    });
    window.addEventListener('pagehide', () => {
      leaving = true;
      socket?.close(1000);
    });
    window.addEventListener('pageshow', event => {
      if (event.persisted) location.reload();
    });

    fetch('/font.bin')
      .then(response => {
        if (!response.ok) throw new Error(`the font: HTTP ${response.status}`);
        return response.arrayBuffer();
      })
      .then(font => {
        if (font.byteLength !== fontLength) throw new Error(`the font: ${font.byteLength} bytes`);
        screen.font = new Uint8Array(font);
        connect(record(0x00, encoder.encode(token)));
      })
      .catch(error => {
        console.error(`Kabinet: ${error.message}`);
        stop('The page could not load its font', 'Try again');
      });
  }

  start();
})();
