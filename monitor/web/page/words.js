// The page's own words, in Russian for a browser whose language is Russian, else in English.
import { closeCode } from './wire.js';

// The language of the page for the browser's languages, most wanted first.
export function languageFor(languages) {
  const first = languages.find(language => typeof language === 'string' && language !== '') ?? '';
  return first.toLowerCase().split(/[-_]/)[0] === 'ru' ? 'ru' : 'en';
}

const texts = {
  en: {
    fullscreen: 'Full screen (Alt+Enter)',
    picture: 'Save the picture (PNG)',
    noToken: "This address needs the room's token",
    fontMissing: 'The page could not load its font',
    unreachable: 'The server cannot be reached',
    lost: 'The connection is lost',
    comingBack: 'The connection dropped: trying again',
    tryAgain: 'Try again',
    newSeat: 'New seat',
    ended: 'The program has ended',
    status: number => `status ${number}`,
    signal: number => `signal ${number}`,
    [closeCode.messageTooBig]: 'The page sent a message too long: the seat is off',
    [closeCode.seatNotStarted]: 'The program could not be started',
    [closeCode.roomFull]: 'The room is full',
    [closeCode.notTheToken]: "This address needs the room's token",
    [closeCode.badMessage]: 'The server could not take a message from this page',
    [closeCode.idle]: 'Powered off: nobody typed for a while',
    [closeCode.seatGone]: 'The seat is gone',
    [closeCode.stopping]: 'The server is stopping',
    closed: code => `The connection closed (code ${code})`,
  },
  ru: {
    fullscreen: 'Во весь экран (Alt+Enter)',
    picture: 'Сохранить картинку (PNG)',
    noToken: 'В адресе этой страницы нет ключа комнаты',
    fontMissing: 'Странице не удалось загрузить шрифт',
    unreachable: 'Сервер недоступен',
    lost: 'Связь потеряна',
    comingBack: 'Связь прервалась: подключаемся снова',
    tryAgain: 'Повторить',
    newSeat: 'Новое место',
    ended: 'Программа завершилась',
    status: number => `код ${number}`,
    signal: number => `сигнал ${number}`,
    [closeCode.messageTooBig]: 'Страница послала слишком длинное сообщение: машина выключена',
    [closeCode.seatNotStarted]: 'Программу не удалось запустить',
    [closeCode.roomFull]: 'Все места в комнате заняты',
    [closeCode.notTheToken]: 'В адресе этой страницы нет ключа комнаты',
    [closeCode.badMessage]: 'Сервер не принял сообщение этой страницы',
    [closeCode.idle]: 'Машина выключена: долго никто не печатал',
    [closeCode.seatGone]: 'Этого места больше нет',
    [closeCode.stopping]: 'Сервер останавливается',
    closed: code => `Соединение закрыто (код ${code})`,
  },
};

export const wordsFor = language => texts[language];

// Codes after which a new seat may be had by loading the page again.
const newSeatAfter = new Set([closeCode.programEnded, closeCode.messageTooBig, closeCode.seatNotStarted, closeCode.idle, closeCode.seatGone]);

// What the page says when the server closed its connection with that code and reason: the text,
// and whether a new seat is offered.
export function closeNotice(words, code, reason) {
  if (code === closeCode.programEnded) {
    // The reason is how the program ended: "status N" or "signal N".
    const how = /^(status|signal) (\d+)$/.exec(reason);
    return [how ? `${words.ended} (${words[how[1]](how[2])})` : words.ended, true];
  }
  const text = words[code];
  return [typeof text === 'string' ? text : words.closed(code), text === undefined || newSeatAfter.has(code)];
}
