// The wire's records (protocol.md): a server message read into records, every length and
// range checked, and the browser's records made.
import {
  browserRecord, canvasHeight, canvasWidth, cellHeight, graphicsMode, pasteBound, seatKeyLength, serverRecord, textColumns,
  textMode, textRows, wordTextBound,
} from './wire.js';

// A server message's records. A message with one fault is refused whole: this throws.
export function decodeMessage(bytes) {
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
      case serverRecord.seat:
        take(1 + seatKeyLength, 'seat');
        records.push({ type: 'seat', key: bytes.slice(at + 1, at + 1 + seatKeyLength) });
        at += 1 + seatKeyLength;
        break;
      case serverRecord.mode: {
        take(2, 'mode');
        const mode = bytes[at + 1];
        require(mode === textMode || mode === graphicsMode, `mode ${mode}`);
        records.push({ type: 'mode', mode });
        at += 2;
        break;
      }
      case serverRecord.cells: {
        take(4, 'cells');
        const row = bytes[at + 1], column = bytes[at + 2], count = bytes[at + 3];
        require(row < textRows && column < textColumns && count >= 1 && column + count <= textColumns,
                `cells ${count} at row ${row} column ${column}`);
        take(4 + 2 * count, 'cells');
        records.push({ type: 'cells', row, column, pairs: bytes.subarray(at + 4, at + 4 + 2 * count) });
        at += 4 + 2 * count;
        break;
      }
      case serverRecord.pixels: {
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
      case serverRecord.palette: {
        take(17, 'palette');
        const values = bytes.slice(at + 1, at + 17);
        require(values.every(value => value < 64), 'a palette value over 63');
        records.push({ type: 'palette', values });
        at += 17;
        break;
      }
      case serverRecord.cursor: {
        take(6, 'cursor');
        const [row, column, visible, first, last] = bytes.subarray(at + 1, at + 6);
        require(row < textRows && column < textColumns && visible <= 1 && first < cellHeight && last < cellHeight,
                'cursor out of range');
        records.push({ type: 'cursor', row, column, visible: visible === 1, first, last });
        at += 6;
        break;
      }
      case serverRecord.pointer: {
        take(7, 'pointer');
        const x = u16(at + 1), y = u16(at + 3), drawn = bytes[at + 5], held = bytes[at + 6];
        require(x < canvasWidth && y < canvasHeight && drawn <= 1 && held <= 1, 'pointer out of range');
        records.push({ type: 'pointer', x, y, drawn: drawn === 1, held: held === 1 });
        at += 7;
        break;
      }
      case serverRecord.bell:
        records.push({ type: 'bell' });
        at += 1;
        break;
      case serverRecord.words: {
        take(3, 'words');
        const count = u16(at + 1);
        const words = [];
        let next = at + 3;
        for (let index = 0; index < count; ++index) {
          require(next + 10 <= bytes.length, 'a words record cut short');
          const x = u16(next), y = u16(next + 2), width = u16(next + 4), height = u16(next + 6);
          const colour = bytes[next + 8], length = bytes[next + 9];
          require(width >= 1 && height >= 1 && x + width <= canvasWidth && y + height <= canvasHeight &&
                  colour < 16 && length >= 1 && length <= wordTextBound, `word ${index} out of range`);
          require(next + 10 + length <= bytes.length, 'a words record cut short');
          // text: code page 866, as the machine drew it
          words.push({ x, y, width, height, colour, text: bytes.subarray(next + 10, next + 10 + length) });
          next += 10 + length;
        }
        records.push({ type: 'words', words });
        at = next;
        break;
      }
      default:
        require(false, `a record of unknown type ${type}`);
    }
  }
  return records;
}

const encoder = new TextEncoder();

function record(type, bytes) {
  const message = new Uint8Array(1 + bytes.length);
  message[0] = type;
  message.set(bytes, 1);
  return message;
}

export const hello = token => record(browserRecord.hello, encoder.encode(token));
export const resume = (token, seatKey) => record(browserRecord.resume, [...encoder.encode(token), ...seatKey]);
export const press = (key, number, flags) => record(browserRecord.press, [key, number, flags]);
export const text = characters => record(browserRecord.text, encoder.encode(characters));
export const mouse = (x, y, buttons) => record(browserRecord.mouse, [x & 255, x >> 8, y & 255, y >> 8, buttons]);

// A paste of the text, cut to the record's room at a character's boundary (null for no text),
// and whether it was cut: the seat never sees what is left out, so the page rings for it.
export function paste(characters) {
  let bytes = encoder.encode(characters);
  const cut = bytes.length > pasteBound;
  if (cut) {
    let end = pasteBound;
    while (end > 0 && (bytes[end] & 0xC0) === 0x80) --end;
    bytes = bytes.subarray(0, end);
  }
  return [bytes.length > 0 ? record(browserRecord.paste, bytes) : null, cut];
}
