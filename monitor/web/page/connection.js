// The seat's WebSocket: the hello with the room's token, the server's messages read into records,
// and, when the connection drops without a close, a resume with the seat's key once a second for
// as long as the server keeps the seat.
import { decodeMessage, hello, resume } from './records.js';

const resumeForMs = 30000, resumeEveryMs = 1000;
const abnormalClosure = 1006;  // the browser's code for a connection lost without a close frame

// Tells `on` what happens: records(list) for each message; seated() once the server took the hello
// or resume; dropped() when it tries again; ended(code, reason) when the seat is over for this page
// (lost: whether it never came back); unreachable() when no seat was ever had.
export class Connection {
  constructor(url, token, on) {
    this.url = url;
    this.token = token;
    this.on = on;
    this.socket = null;
    this.seatKey = null;
    this.seated = false;  // the server took hello or resume on the socket open now
    this.droppedAt = null;
    this.leaving = false;
    this.messages = 0;
    this.lastMessageAt = null;
    this.closeCode = null;
  }

  open() {
    this.connect(hello(this.token));
  }

  send(message) {
    if (this.seated) this.socket.send(message);
  }

  // The tab goes: the seat with it.
  leave() {
    this.leaving = true;
    this.socket?.close(1000);
  }

  connect(greeting) {
    const ws = new WebSocket(this.url);
    ws.binaryType = 'arraybuffer';
    this.socket = ws;
    ws.onopen = () => ws.send(greeting);
    ws.onmessage = event => {
      if (ws === this.socket) this.received(event.data);
    };
    ws.onclose = event => {
      if (ws === this.socket) this.closed(event);
    };
  }

  received(data) {
    this.messages += 1;
    this.lastMessageAt = performance.now();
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
    const seat = records.find(record => record.type === 'seat');
    if (seat) {
      this.seatKey = seat.key;
      this.seated = true;
      this.droppedAt = null;
      this.on.seated();
    }
    this.on.records(records);
  }

  closed(event) {
    this.socket = null;
    this.seated = false;
    this.closeCode = event.code;
    if (this.leaving) return;
    if (event.code !== abnormalClosure) return this.on.ended(event.code, event.reason, false);
    if (!this.seatKey) return this.on.unreachable();
    this.droppedAt ??= performance.now();
    if (performance.now() - this.droppedAt >= resumeForMs) return this.on.ended(event.code, event.reason, true);
    this.on.dropped();
    setTimeout(() => {
      if (!this.leaving) this.connect(resume(this.token, this.seatKey));
    }, resumeEveryMs);
  }
}
