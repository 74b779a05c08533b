// The page's modules without a browser: the letterbox and the pointer's mapping against the
// window's geometry, the record decoder and the screen's text against the server's encoder and
// the window's copy (all printed by web_page_fixture), the records that break the wire refused, the blink with the keyboard and
// without, and the page's language.
//
// Usage: node web_page_test.mjs FIXTURE_PROGRAM PAGE_FOLDER
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

const [fixtureProgram, pageFolder] = process.argv.slice(2);
const page = async name => import(pathToFileURL(path.join(pageFolder, name)).href);
const { canvasPixelAt, letterbox, prescaleOf } = await page('presenter.js');
const { decodeMessage, hello, paste, resume } = await page('records.js');
const { Screen } = await page('screen.js');
const { screenText } = await page('text.js');
const { closeNotice, languageFor, wordsFor } = await page('words.js');
const wire = await page('wire.js');
const fixture = JSON.parse(execFileSync(fixtureProgram, { maxBuffer: 1 << 26 }).toString());

const bytesOf = hex => Uint8Array.from(hex.match(/../g) ?? [], pair => parseInt(pair, 16));

test('the letterbox, its prescale and the pointer are the window geometry\'s', () => {
  for (const { output: [width, height], picture: [x, y, w, h], prescale: [kx, ky], points } of fixture.geometry) {
    const place = letterbox(width, height);
    assert.deepEqual(place, { x, y, w, h }, `the picture in ${width}x${height}`);
    assert.deepEqual(prescaleOf(place), { x: kx, y: ky }, `the prescale in ${width}x${height}`);
    for (const [px, py, cx, cy] of points) {
      // The window maps the centre of the pixel its pointer is on.
      assert.deepEqual(canvasPixelAt(px + 0.5, py + 0.5, place), { x: cx, y: cy }, `the point ${px},${py} of ${width}x${height}`);
    }
  }
});

test("the server's messages, decoded and applied, leave the page holding the machine's screen and its text", () => {
  const screen = new Screen();
  for (const [number, step] of fixture.screens.entries()) {
    const what = `message ${number + 1}`;
    screen.apply(decodeMessage(bytesOf(step.message)));
    assert.equal(screen.mode, step.mode, `${what}: the mode`);
    if (step.cells) assert.deepEqual(screen.cells, bytesOf(step.cells), `${what}: the cells`);
    if (step.plane) assert.ok(Buffer.from(screen.plane).equals(Buffer.from(bytesOf(step.plane))), `${what}: the plane`);
    assert.deepEqual(screen.palette, bytesOf(step.palette), `${what}: the palette`);
    assert.equal(screenText(screen), step.text, `${what}: the text, as the window copies it`);
    const { row, column, visible, first, last } = screen.cursor;
    assert.deepEqual([row, column, visible ? 1 : 0, first, last], step.cursor, `${what}: the cursor`);
    const { x, y, drawn, held } = screen.pointer;
    assert.deepEqual([x, y, drawn ? 1 : 0, held ? 1 : 0], step.pointer, `${what}: the pointer`);
  }
});

test('the cursor blinks while the tab has the keyboard and stays shown without it; blinking characters blink either way', () => {
  const cursorOff = (wire.cursorBlinkFrames + 1) * 1000 / wire.framesASecond;  // a frame of its off phase
  const grey = 0xFFAAAAAA, black = 0xFF000000;
  for (const [focused, shown, period] of [[true, black, wire.cursorBlinkFrames], [false, grey, 0]]) {
    const screen = new Screen();
    screen.cells.fill(0);
    for (let cell = 1; cell < screen.cells.length; cell += 2) screen.cells[cell] = 0x07;
    screen.apply([{ type: 'cursor', row: 0, column: 0, visible: true, first: 12, last: 13 }]);
    assert.equal(screen.blinkPeriod(focused), period, `the blink's period, focused ${focused}`);
    screen.render(cursorOff, focused);
    assert.equal(screen.shown[12 * wire.canvasWidth], shown, `the cursor's line in its off phase, focused ${focused}`);
    screen.cells[1] = 0x87;
    assert.equal(screen.blinkPeriod(focused), focused ? wire.cursorBlinkFrames : wire.charactersBlinkFrames,
                 `the period with a blinking character, focused ${focused}`);
  }
});

test('the seat and bell records, and several records in one message', () => {
  const key = Uint8Array.from({ length: wire.seatKeyLength }, (_, at) => 255 - at);
  const records = decodeMessage(Uint8Array.from([wire.serverRecord.seat, ...key, wire.serverRecord.bell,
                                                 wire.serverRecord.mode, wire.graphicsMode]));
  assert.deepEqual(records.map(record => record.type), ['seat', 'bell', 'mode']);
  assert.deepEqual(records[0].key, key);
});

test('the words record: each word\'s box, colour and text in code page 866, none after a count of 0', () => {
  const [none, words] = decodeMessage(Uint8Array.from([
    wire.serverRecord.words, 0, 0,
    wire.serverRecord.words, 2, 0,
    0x60, 2, 0x4e, 1, 32, 0, 14, 0, 15, 4, 0x8f, 0xae, 0xe0, 0xae,  // "Поро" in the last four cells
    0, 0, 0, 0, 8, 0, 1, 0, 0, 1, 0x31]));
  assert.deepEqual(none.words, []);
  assert.deepEqual(words.words.map(({ x, y, width, height, colour, text }) => [x, y, width, height, colour, [...text]]),
                   [[608, 334, 32, 14, 15, [0x8f, 0xae, 0xe0, 0xae]], [0, 0, 8, 1, 0, [0x31]]]);
});

test('a message that breaks the wire anywhere is refused whole', () => {
  const word = (x, y, w, h, colour, text) => [9, 1, 0, x & 255, x >> 8, y & 255, y >> 8, w & 255, w >> 8, h & 255, h >> 8,
                                              colour, text.length, ...text];
  const pixels = (x, y, w, h, colours) => [4, x & 255, x >> 8, y & 255, y >> 8, w & 255, w >> 8, h & 255, h >> 8, ...colours];
  const broken = [
    ['an empty message', []],
    ['an unknown type', [0x7e]],
    ['a good record, then an unknown type', [2, 3, 0x7f]],
    ['a seat key cut short', [1, ...new Array(15).fill(0)]],
    ['a mode that is not 3 or 9', [2, 4]],
    ['cells past the row\'s end', [3, 0, 79, 2, 65, 7, 66, 7]],
    ['no cells', [3, 0, 0, 0]],
    ['cells past the last row', [3, 25, 0, 1, 65, 7]],
    ['cells cut short', [3, 0, 0, 2, 65, 7, 66]],
    ['pixels past the right edge', pixels(639, 0, 2, 1, [0, 0])],
    ['pixels past the bottom', pixels(0, 349, 1, 2, [0, 0])],
    ['a colour over 15', pixels(0, 0, 1, 1, [16])],
    ['pixels cut short', pixels(0, 0, 2, 2, [0, 0, 0])],
    ['a palette value over 63', [5, ...new Array(15).fill(0), 64]],
    ['a cursor line past the cell', [6, 0, 0, 1, 0, 14]],
    ['a cursor visible 2', [6, 0, 0, 2, 0, 13]],
    ['a pointer past the canvas', [7, 0x80, 2, 0, 0, 1, 0]],
    ['a pointer drawn 2', [7, 0, 0, 0, 0, 2, 0]],
    ['a pointer cut short', [7, 0, 0, 0, 0, 1]],
    ['words without their count', [9, 1]],
    ['a word past the right edge', word(632, 0, 9, 14, 15, [65])],
    ['a word past the bottom', word(0, 340, 8, 11, 15, [65])],
    ['a word with no ink', word(0, 0, 0, 14, 15, [65])],
    ['a word coloured 16', word(0, 0, 8, 14, 16, [65])],
    ['a word without text', word(0, 0, 8, 14, 15, [])],
    ['a word\'s text cut short', word(0, 0, 8, 14, 15, [65, 66]).slice(0, -1)],
    ['a word over 80 characters', word(0, 0, 8, 14, 15, new Array(81).fill(65))],
    ['fewer words than counted', [9, 2, 0, ...word(0, 0, 8, 14, 15, [65]).slice(3)]],
  ];
  for (const [what, bytes] of broken) assert.throws(() => decodeMessage(Uint8Array.from(bytes)), Error, what);
});

test("the browser's records: the greeting carries the token as typed, a paste is cut at a character", () => {
  const token = '0123456789ABCDEFabcdef0123456789';
  assert.deepEqual([...hello(token)], [wire.browserRecord.hello, ...Buffer.from(token)]);
  const key = new Uint8Array(wire.seatKeyLength).fill(9);
  assert.deepEqual([...resume(token, key)], [wire.browserRecord.resume, ...Buffer.from(token), ...key]);
  assert.deepEqual(paste(''), [null, false]);
  const [short, shortCut] = paste('Ж');
  assert.deepEqual([...short, shortCut], [wire.browserRecord.paste, ...Buffer.from('Ж'), false]);
  const [long, cut] = paste('a' + 'Ж'.repeat(wire.pasteBound));  // two bytes a letter: the bound falls inside one
  assert.equal(cut, true);
  assert.equal(long[0], wire.browserRecord.paste);
  assert.equal(long.length - 1, wire.pasteBound - 1);
  assert.equal(Buffer.from(long.subarray(1)).toString(), 'a' + 'Ж'.repeat((wire.pasteBound - 2) / 2));
});

test("the page's language: Russian for a browser whose first language is Russian, else English", () => {
  const cases = [
    [['ru-RU', 'en-US'], 'ru'], [['ru'], 'ru'], [['RU_ru'], 'ru'], [['en-US', 'ru-RU'], 'en'], [['uk-UA', 'ru'], 'en'],
    [['rue'], 'en'], [[], 'en'], [[undefined, 'ru-RU'], 'ru'], [['', 'ru'], 'ru'], [['de-DE'], 'en'],
  ];
  for (const [languages, language] of cases) assert.equal(languageFor(languages), language, JSON.stringify(languages));
});

test('every close code the server sends has words of its own in both languages', () => {
  for (const language of ['en', 'ru']) {
    const words = wordsFor(language);
    for (const [name, code] of Object.entries(wire.closeCode)) {
      const [text] = closeNotice(words, code, 'status 3');
      assert.notEqual(text, words.closed(code), `${language}: close code ${code} (${name})`);
    }
    assert.equal(closeNotice(words, 4999, '')[0], words.closed(4999));
  }
  assert.deepEqual(closeNotice(wordsFor('ru'), wire.closeCode.programEnded, 'signal 9'),
                   ['Программа завершилась (сигнал 9)', true]);
  assert.deepEqual(closeNotice(wordsFor('en'), wire.closeCode.programEnded, 'status 0'),
                   ['The program has ended (status 0)', true]);
  assert.deepEqual(closeNotice(wordsFor('en'), wire.closeCode.roomFull, ''), ['The room is full', false]);
});
