// The machine's screen as the server's records describe it, drawn into the 640x350 frame, and
// the picture shown: the frame with the driver's arrow over it. Pure: no page around it.
import {
  arrowHeight, arrowShape, arrowWidth, canvasHeight, canvasWidth, cellHeight, cellWidth, charactersBlinkFrames,
  cursorBlinkFrames, fontLength, framesASecond, standardPalette, textColumns, textMode, textRows,
} from './wire.js';

// Pixels are handled as 32-bit words over RGBA bytes, little-endian as every browser's host.
const black = 0xFF000000, white = 0xFFFFFFFF;

// A 6-bit colour value (bits from 0 up: blue, green, red at two thirds, then at one third).
export function pixelOf(value) {
  const primary = (twoThirds, oneThird) => (value >> twoThirds & 1) * 0xAA + (value >> oneThird & 1) * 0x55;
  return (black | primary(0, 3) << 16 | primary(1, 4) << 8 | primary(2, 5)) >>> 0;
}
const standardColours = standardPalette.map(pixelOf);

// Rectangles {x, y, w, h} of canvas pixels; null is none.
export function united(a, b) {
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

// The old adapter's frame at a time, and its blink phases.
function frameAt(ms) {
  return Math.floor(ms * framesASecond / 1000);
}

export function blinkAt(ms) {
  const frame = frameAt(ms);
  return {
    charactersHidden: Math.floor(frame / charactersBlinkFrames) % 2 === 1,
    cursorShown: Math.floor(frame / cursorBlinkFrames) % 2 === 0,
  };
}

// Milliseconds from ms to the first frame of the next phase of a blink of period frames.
export function msToNextBlink(ms, period) {
  const nextFrame = (Math.floor(frameAt(ms) / period) + 1) * period;
  return nextFrame * 1000 / framesASecond - ms;
}

// A text cell's look: what its 8x14 pixels show. Equal looks draw the same pixels.
function lookOf(character, attribute, hidden, cursorFirst, cursorLast) {
  const cursor = cursorFirst >= 0 ? 1 << 17 | cursorFirst << 18 | cursorLast << 22 : 0;
  return character | attribute << 8 | (hidden ? 1 << 16 : 0) | cursor;
}

export class Screen {
  constructor() {
    this.font = new Uint8Array(fontLength);
    this.frameBytes = new Uint8ClampedArray(canvasWidth * canvasHeight * 4);
    this.frame = new Uint32Array(this.frameBytes.buffer).fill(black);
    this.shownBytes = new Uint8ClampedArray(this.frameBytes.length);
    this.shown = new Uint32Array(this.shownBytes.buffer).fill(black);
    this.mode = textMode;
    this.cells = new Uint8Array(textColumns * textRows * 2);
    this.words = [];  // the 640x350 picture's, in reading order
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
          this.words = [];
          this.everything = true;
          break;
        case 'words':
          this.words = record.words;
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

  // The machine's picture as its colour numbers, row by row, and the 16 palette values that colour
  // them: the 640x350 plane, or the text cells in the font with their blinking characters shown
  // (no cursor, no arrow), as the monitor's snapshots make it.
  colourNumbers() {
    if (this.mode !== textMode)
      return { numbers: this.plane.map(number => number & 15), palette: Uint8Array.from(this.palette) };
    const numbers = new Uint8Array(canvasWidth * canvasHeight);
    for (let row = 0; row < textRows; ++row)
      for (let column = 0; column < textColumns; ++column) {
        const cell = (row * textColumns + column) * 2;
        const character = this.cells[cell], attribute = this.cells[cell + 1];
        for (let line = 0; line < cellHeight; ++line) {
          const dots = this.font[character * cellHeight + line];
          const start = (row * cellHeight + line) * canvasWidth + column * cellWidth;
          for (let dot = 0; dot < cellWidth; ++dot)
            numbers[start + dot] = dots << dot & 0x80 ? attribute & 15 : attribute >> 4 & 7;
        }
      }
    return { numbers, palette: Uint8Array.from(standardPalette) };
  }

  // The period in frames of the blink the picture shows, 0 when nothing blinks. The cursor blinks
  // only while the tab has the keyboard (focused), as the window's does; else it stays shown.
  blinkPeriod(focused) {
    if (this.mode !== textMode) return 0;
    if (this.cursor.visible && focused) return cursorBlinkFrames;
    for (let cell = 1; cell < this.cells.length; cell += 2)
      if (this.cells[cell] & 0x80) return charactersBlinkFrames;
    return 0;
  }

  // Draws what changed at the time ms, the cursor blinking if focused; the area of the picture
  // shown that changed, or null.
  render(ms, focused) {
    const blink = blinkAt(ms);
    blink.cursorShown ||= !focused;
    const changed = this.mode === textMode ? this.renderText(blink) : this.renderGraphics();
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
