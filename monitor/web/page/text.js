// The screen's text, in the lines the window copies it in (monitor/shared/screen_text.cpp): the
// text screen's rows as they show, or the picture's words a line of words a line; and the page's
// element that keeps it for a screen reader.
import { cp866, graphicsMode, textColumns, textRows } from './wire.js';

// A cell that shows a character: not a blank, and not drawn in its background's colour (the way
// a password is kept off the screen).
function shows(character, attribute) {
  const blank = character === 0 || character === 0x20 || character === 0xFF;
  return !blank && (attribute & 15) !== (attribute >> 4 & 7);
}

// The rows of cells (character and attribute bytes, row after row), the blanks at a row's end
// left out, and the rows after the last that shows any.
export function textOfCells(cells) {
  const rows = [];
  for (let row = 0; row < textRows; ++row) {
    const at = column => (row * textColumns + column) * 2;
    const showing = column => shows(cells[at(column)], cells[at(column) + 1]);
    let end = textColumns;
    while (end > 0 && !showing(end - 1)) --end;
    let line = '';
    for (let column = 0; column < end; ++column) line += showing(column) ? cp866[cells[at(column)]] : ' ';
    rows.push(line);
  }
  while (rows.length > 0 && rows.at(-1) === '') rows.pop();
  return rows.join('\n');
}

// Words in reading order ({x, y, width, height, text in code page 866}), those whose rows overlap
// on one line, one blank between two.
export function textOfWords(words) {
  let text = '', top = 0, bottom = 0, lastX = 0;
  for (const [number, word] of words.entries()) {
    if (number > 0 && word.y < bottom && word.y + word.height > top && word.x >= lastX) {
      text += ' ';
      top = Math.min(top, word.y);
      bottom = Math.max(bottom, word.y + word.height);
    } else {
      if (number > 0) text += '\n';
      top = word.y;
      bottom = word.y + word.height;
    }
    lastX = word.x;
    for (const code of word.text) text += cp866[code];
  }
  return text;
}

// The text of the screen the page holds (screen.js's Screen), in either mode.
export function screenText(screen) {
  return screen.mode === graphicsMode ? textOfWords(screen.words) : textOfCells(screen.cells);
}

// Keeps the text in an element a screen reader watches (a live region), a child a line, at most
// one update a period: a line that changed is written again, and only such a line, so that what
// is announced is what changed. A screen that changes all the time (a marquee) is announced once
// a period. changed() says the text may be other than shown.
export class LiveText {
  constructor(element, text, period = 1000) {
    this.element = element;
    this.text = text;
    this.period = period;
    this.shownAt = -Infinity;
    this.timer = 0;
  }

  changed() {
    if (this.timer) return;
    const wait = Math.max(0, this.shownAt + this.period - performance.now());
    this.timer = setTimeout(() => this.show(), wait);
  }

  show() {
    this.timer = 0;
    this.shownAt = performance.now();
    const lines = this.text().split('\n');
    const children = this.element.children;
    for (const [number, line] of lines.entries()) {
      const child = children[number] ?? this.element.appendChild(document.createElement('div'));
      if (child.textContent !== line) child.textContent = line;
    }
    while (children.length > lines.length) children[children.length - 1].remove();
  }
}
