#!/usr/bin/python3
"""The web monitor in a real browser, headless Chromium driven through its DevTools protocol.

Usage: web_test.py BIN_FOLDER door|door-clocks|taps|banner|shell|screen-text
       web_test.py BIN_FOLDER nginx NGINX_SITE_FILE

Groups of checks, each run on its own. The door, without a browser: the embedded files and nothing
else, the upgrade refused for another Host or Origin, the token, bad messages, endless empty
frames, a full room and a resumed seat; a page and a seat beside 10,000 idle connections against
a server of 1,024 descriptors. Its clocks: silent connections closed, an idle seat switched off.
The taps: a raw client's taps on the shell's menu (each press and release in one write) move its
highlight every time. The pages of banner: Cyrillic keys typed in two tabs make two seats with two
pictures, the marquee's canvas photographed matches the seat's machine pixel for pixel, a third
tab opened while it plays gets its seat, Ctrl+C ends the program at its prompt and a closed tab
ends its seat. The shell: its menu clicked with the mouse launches a game, and the server stopped
with SIGTERM takes every seat along. The screen's text: what the page's live region gives a screen
reader (through the accessibility tree) and what Ctrl+Shift+C copies, through the clipboard's API
and, at a plain-HTTP LAN address, the copy event. With seats open, no process of a seat holds a socket or a
descriptor of the server or of another seat. Behind nginx: the same page of banner behind nginx
with TLS, the site file's ports and certificate put in a copy.

Each process started here is known by its pid and ended here; every seat's program and every
process of its group are checked gone by pid. Prints "ok: ..." lines, or "FAIL: ..." and exits 1.
"""
import base64
import http.client
import io
import os
import re
import resource
import secrets
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time

import websocket
from PIL import Image

import indexed_png

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools')
sys.path.insert(0, TOOLS)  # the processes and the browser, as the web benchmark has them too
import proc_and_browser
from proc_and_browser import (descendants, descriptor_count, descriptors, end, ended, fail, group_members, holders,
                              listening_socket, open_all_descriptors, poll, process_stat, program_of, start, started,
                              wait_until)

NGINX = '/usr/sbin/nginx'

# The page at this size shows the 640x350 picture in a 4:3 rectangle that fills it: each canvas
# pixel 2 device pixels wide and about 2.74 high.
VIEW_WIDTH, VIEW_HEIGHT = 1280, 960

# Where each Cyrillic letter is on the Russian layout.
RUSSIAN_KEYS = dict(zip(
    'йцукенгшщзхъфывапролджэячсмитьбюё',
    ['KeyQ', 'KeyW', 'KeyE', 'KeyR', 'KeyT', 'KeyY', 'KeyU', 'KeyI', 'KeyO', 'KeyP', 'BracketLeft',
     'BracketRight', 'KeyA', 'KeyS', 'KeyD', 'KeyF', 'KeyG', 'KeyH', 'KeyJ', 'KeyK', 'KeyL', 'Semicolon',
     'Quote', 'KeyZ', 'KeyX', 'KeyC', 'KeyV', 'KeyB', 'KeyN', 'KeyM', 'Comma', 'Period', 'Backquote']))

BANNER_PROMPT = 'Введите сообщение :'
BANNER_BANDS = [1, 9, 3, 11, 15, 15, 11, 3, 9, 1]  # the colour of each 8 columns of the marquee

work = None  # this run's temporary folder, which main makes and removes
picture_tool = None  # adapter_picture in the folder of the binaries

OPENED = re.compile(r'kabinet-web: seat (\d+) opened: process (\d+)$')
CLOSED = re.compile(r'kabinet-web: seat (\d+) closed: (.+)$')


def ok(message):
    print('ok: ' + message, flush=True)


def wait_seat_gone(pid, what):
    wait_until(10, lambda: ended(pid), f"{what}: the seat's program {pid} still runs")
    wait_until(5, lambda: not group_members(pid),
               lambda: f"{what}: processes {group_members(pid)} of the seat's group {pid} are left")


def machine_of(pid):
    """The identity of the machine a program of the suite runs on, by the descriptor its
    environment names."""
    with open(f'/proc/{pid}/environ', 'rb') as file:
        named = [entry.split(b'=', 1)[1] for entry in file.read().split(b'\0') if entry.startswith(b'KABINET_ADAPTER_FD=')]
    if not named:
        fail(f'process {pid} names no machine')
    return descriptors(pid)[int(named[0])][0]


def free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


# ---- The server ----

class Server:
    """kabinet-monitor web with PROGRAM, its address read from its first line of output and its
    seats' events from its standard error."""

    def __init__(self, bin_folder, program, options=(), environment=None, folder=None, listen='127.0.0.1:0'):
        self.folder = folder or tempfile.mkdtemp(dir=work)
        environment = dict(environment or os.environ)
        environment.pop('KABINET_ADAPTER_FD', None)
        self.process = start([os.path.join(bin_folder, 'kabinet-monitor'), 'web', '--listen', listen,
                              '--dir', self.folder, *options, '--', *program],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
        self.output, self.lines = [], []
        self.lock = threading.Lock()
        self.opened_seen = 0
        self.seats = {}  # seat number: its program's pid, every seat ever opened
        for stream, lines in ((self.process.stdout, self.output), (self.process.stderr, self.lines)):
            threading.Thread(target=self.read, args=(stream, lines), daemon=True).start()
        address = wait_until(30, self.first_output, lambda: f'the server printed no address; it wrote: {self.errors()}')
        match = re.fullmatch(r'(https?://[^/#]+)/#([0-9a-fA-F]{32})', address)
        if not match:
            fail(f'the server said {address!r} first, not the address to open; it wrote: {self.errors()}')
        self.address, self.origin, self.token = address, match[1], match[2]
        self.host = self.origin.split('//', 1)[1]

    def read(self, stream, lines):
        for line in stream:
            with self.lock:
                lines.append(line.decode(errors='replace').rstrip('\n'))

    def first_output(self):
        with self.lock:
            return self.output[0] if self.output else None

    def errors(self):
        with self.lock:
            return '\n'.join(self.lines)

    def matches(self, pattern):
        with self.lock:
            return [found for found in map(pattern.match, self.lines) if found]

    def next_opened(self, what, alone=False):
        """The seat opened after those seen so far: (number, pid). Alone: no other seat opened
        since (the server's lines come in order, so those of earlier refusals are in)."""
        opened = wait_until(20, lambda: self.matches(OPENED)[self.opened_seen:],
                            f'{what}: no "seat N opened: process PID" line')
        if alone and len(opened) > 1:
            fail(f'{what}: before its seat, another one opened: {opened[0][0]}')
        self.opened_seen += 1
        number, pid = int(opened[0][1]), int(opened[0][2])
        if pid in self.seats.values():
            fail(f'{what}: seat {number} has the process {pid} of another seat')
        stat = process_stat(pid)
        if not stat or stat[2] != pid:
            fail(f'{what}: the process {pid} of seat {number} does not lead a process group of its own')
        self.seats[number] = pid
        return number, pid

    def no_new_seat(self, what):
        extra = self.matches(OPENED)[self.opened_seen:]
        if extra:
            fail(f'{what} started a seat: {extra[0][0]}')

    def wait_closed(self, number, what):
        return wait_until(20, lambda: [c[2] for c in self.matches(CLOSED) if int(c[1]) == number],
                          lambda: f'{what}: no "seat {number} closed: REASON" line; the server wrote:\n'
                                  f'{self.errors()}')[0]

    def stop(self, what, stop_signal=signal.SIGTERM):
        """SIGTERM or SIGINT: the server ends with status 0 and takes every seat along; neither it
        nor a seat's program (whose standard error is the server's) reported a fault under the
        sanitizers."""
        name = signal.Signals(stop_signal).name
        self.process.send_signal(stop_signal)
        try:
            status = self.process.wait(20)
        except subprocess.TimeoutExpired:
            fail(f'{what}: the server still runs 20 s after {name}')
        if status != 0:
            fail(f'{what}: the server ended with status {status} on {name}; it wrote:\n{self.errors()}')
        started.pop(self.process)
        for pid in self.seats.values():
            wait_seat_gone(pid, what)
        reports = [line for line in self.errors().split('\n') if 'Sanitizer' in line or 'runtime error:' in line]
        if reports:
            fail(f'{what}: the server or a seat\'s program reported {reports[0]}')

    def websocket_url(self):
        return f'ws://{self.host}/seat'


def check_sealed(server, what):
    """No process of a seat holds a socket, or past its standard streams a descriptor that the
    server or another seat holds, its own machine apart; the room's listening socket is the
    server's alone."""
    server_held = {identity for fd, (identity, _) in descriptors(server.process.pid).items() if fd > 2}
    seats = {number: (machine_of(leader), {member: descriptors(member) for member in group_members(leader)})
             for number, leader in server.seats.items() if not ended(leader)}
    for number, (machine, members) in seats.items():
        others = {identity for other, (_, their) in seats.items() if other != number
                  for held in their.values() for fd, (identity, _) in held.items() if fd > 2}
        for member, held in members.items():
            for fd, (identity, link) in held.items():
                where = f'{what}: process {member} ({program_of(member)}) of seat {number} holds {fd} ({link})'
                if link.startswith('socket:'):
                    fail(f'{where}, a socket')
                if fd > 2 and identity in server_held and identity != machine:
                    fail(f'{where}, which the server holds')
                if fd > 2 and identity in others:
                    fail(f'{where}, which another seat holds')
    port = int(server.host.rsplit(':', 1)[1])
    listening = listening_socket(port) or fail(f'nothing listens on port {port}')
    held_by = holders(listening)
    if held_by != [server.process.pid]:
        fail(f"{what}: the room's listening socket is held by {held_by}, not the server {server.process.pid} alone")
    return sum(len(members) for _, members in seats.values())


def run_picture_tool(pid, *arguments):
    run = subprocess.run([picture_tool, str(pid), *arguments], capture_output=True, check=False)
    if run.returncode != 0:
        fail(f'adapter_picture {pid} {" ".join(arguments)}: {run.stderr.decode().strip()}')
    return run.stdout


def adapter_picture(pid, characters_shown, cursor_shown):
    """The seat's machine as the window draws it: (the arrow's point or None, 640x350 RGB bytes)."""
    header = run_picture_tool(pid, str(int(characters_shown)), str(int(cursor_shown))).split(b'\n', 4)
    if header[0] != b'P6' or header[2] != b'640 350' or header[3] != b'255' or len(header[4]) != 640 * 350 * 3:
        fail(f'adapter_picture {pid} wrote no 640x350 picture')
    pointer = header[1].split()[2:]
    return (None if pointer == [b'none'] else (int(pointer[0]), int(pointer[1]))), header[4]


def adapter_pictures(pid):
    """The machine's picture at each phase of the blink, the arrow over it."""
    return [adapter_picture(pid, characters, cursor)[1] for characters in (True, False) for cursor in (True, False)]


def adapter_text(pid):
    """The machine's text screen: (25 rows of text, 25 rows of attributes as numbers)."""
    lines = run_picture_tool(pid, 'text').decode().split('\n')
    return lines[:25], [[int(row[i:i + 2], 16) for i in range(0, 160, 2)] for row in lines[25:50]]


def differences(shown, expected, limit=6):
    """The first pixels in which two 640x350 RGB pictures differ, and how many do."""
    if shown == expected:
        return 0, []
    found = [i for i in range(640 * 350) if shown[3 * i:3 * i + 3] != expected[3 * i:3 * i + 3]]
    return len(found), [f'{i % 640},{i // 640} {shown[3 * i:3 * i + 3].hex()} not {expected[3 * i:3 * i + 3].hex()}'
                        for i in found[:limit]]


def same_as_one_of(shown, variants, what):
    """The picture shown is one of the machine's pictures (those of each blink phase)."""
    best = min((differences(shown, variant) for variant in variants), key=lambda found: found[0])
    if best[0]:
        fail(f"{what}: {best[0]} pixels differ from the machine's picture at every blink phase, "
             f"the nearest at {'; '.join(best[1])}")


def canvas_pixels(png):
    """The 640x350 canvas from a screenshot (a PNG) of the whole 4:3 picture at 1280x960: each
    canvas pixel at the centre of its block, where both taps of the filter are the pixel itself."""
    shot = Image.open(io.BytesIO(png))
    if shot.size != (VIEW_WIDTH, VIEW_HEIGHT):
        fail(f'the screenshot is {shot.size[0]}x{shot.size[1]}, not {VIEW_WIDTH}x{VIEW_HEIGHT}')
    rgb, stride = shot.convert('RGB').tobytes(), 3 * VIEW_WIDTH
    picture = bytearray(640 * 350 * 3)
    for y in range(350):
        at = (2 * y + 1) * VIEW_HEIGHT // 700 * stride
        row = rgb[at:at + stride]
        for channel in range(3):  # the centre of canvas pixel x is device pixel 2x+1
            picture[y * 1920 + channel:(y + 1) * 1920:3] = row[3 + channel::6]
    return bytes(picture)


def blacked_out(picture, covered):
    """The picture with black at each canvas pixel whose centre lies in one of the rectangles
    (x, y, width, height) of the page."""
    picture = bytearray(picture)
    for x0, y0, w, h in covered:
        for y in range(350):
            if y0 <= (2 * y + 1) * VIEW_HEIGHT // 700 < y0 + h:
                for x in range(640):
                    if x0 <= 2 * x + 1 < x0 + w:
                        picture[3 * (640 * y + x):3 * (640 * y + x) + 3] = bytes(3)
    return bytes(picture)


# ---- The browser ----

class Tab(proc_and_browser.Tab):
    """A tab of a page of the room: typed at, clicked and photographed."""

    def wait_open(self, what):
        wait_until(30, lambda: self.eval("window.kabinet && kabinet.state === 'open' && kabinet.messages > 0"),
                   lambda: f'{what}: the page does not show a seat '
                           f'(state {self.eval("window.kabinet && kabinet.state")})')

    def type(self, text):
        """Keys pressed as on a Russian layout: each letter at its place, capitals with Shift."""
        for character in text:
            if character == ' ':
                self.key(' ', 'Space', ' ', virtual_key=32)
            else:
                self.key(character, RUSSIAN_KEYS[character.lower()], character, 8 if character.isupper() else 0)

    def enter(self):
        self.key('Enter', 'Enter', '\r', virtual_key=13)

    def ctrl_c(self):
        self.key('c', 'KeyC', modifiers=2, virtual_key=67)

    def mouse(self, kind, x, y, buttons=0):
        """A mouse event over the centre of canvas pixel x, y."""
        event = dict(type=kind, x=(x + 0.5) * VIEW_WIDTH / 640, y=(y + 0.5) * VIEW_HEIGHT / 350, buttons=buttons)
        if kind != 'mouseMoved':
            event.update(button='left', clickCount=1)
        self.call('Input.dispatchMouseEvent', **event)

    def copy_screen(self):
        """Ctrl+Shift+C on the key that is C, as on a Russian layout."""
        self.key('С', 'KeyC', modifiers=2 | 8, virtual_key=67)

    def allow_clipboard(self):
        """The page's origin allowed the clipboard (Chromium then takes it from any other)."""
        self.call('Browser.grantPermissions', origin=self.eval('location.origin'),
                  permissions=['clipboardReadWrite', 'clipboardSanitizedWrite'])

    def clipboard(self):
        self.allow_clipboard()
        return self.eval('navigator.clipboard.readText()')

    def read_aloud(self):
        """The lines of the page's live region as the accessibility tree has them, which a screen
        reader reads: (lines, whether the region is polite)."""
        nodes = {node['nodeId']: node for node in self.call('Accessibility.getFullAXTree')['nodes']}

        def live(node):
            return next((p['value'].get('value') for p in node.get('properties', []) if p['name'] == 'live'), None)

        def text(node):
            if node['role'].get('value') == 'StaticText':
                return node.get('name', {}).get('value', '')
            return ''.join(text(nodes[child]) for child in node.get('childIds', []) if child in nodes)
        regions = [node for node in nodes.values() if live(node)]
        if len(regions) != 1:
            fail(f'the page has {len(regions)} live regions, not one')
        return [text(nodes[child]) for child in regions[0].get('childIds', [])], live(regions[0]) == 'polite'

    def frame(self):
        """The page's own 640x350 picture, as RGB."""
        rgba = base64.b64decode(self.eval(
            "(() => { const f = kabinet.frame(); let s = '';"
            " for (let i = 0; i < f.length; i += 32768) s += String.fromCharCode.apply(null, f.subarray(i, i + 32768));"
            " return btoa(s); })()"))
        if len(rgba) != 640 * 350 * 4:
            fail(f'kabinet.frame() has {len(rgba)} bytes, not 640x350x4')
        rgb = bytearray(640 * 350 * 3)
        for channel in range(3):
            rgb[channel::3] = rgba[channel::4]
        return bytes(rgb)

    def settle(self, what):
        """Waits until no message has come for 300 ms."""
        last, since = None, time.monotonic()

        def quiet():
            nonlocal last, since
            now = self.eval('kabinet.lastMessageAt')
            if now != last:
                last, since = now, time.monotonic()
            return time.monotonic() - since >= 0.3
        wait_until(10, quiet, f'{what}: the page kept getting messages')

    def screenshot(self):
        shot = self.call('Page.captureScreenshot', format='png', optimizeForSpeed=True,
                         clip=dict(x=0, y=0, width=VIEW_WIDTH, height=VIEW_HEIGHT, scale=1))
        return base64.b64decode(shot['data'])

    def covering(self):
        """What lies over the canvas: the full-screen button, and the notice when it is shown."""
        return self.eval("[...document.querySelectorAll('#fullscreen, #picture, #notice')]"
                         ".filter(e => !e.hidden && e.getClientRects().length)"
                         ".map(e => { const r = e.getBoundingClientRect();"
                         " return [Math.floor(r.x) - 1, Math.floor(r.y) - 1,"
                         " Math.ceil(r.width) + 2, Math.ceil(r.height) + 2]; })")

    def check_canvas(self, pid, what):
        """The canvas photographed, scaled back, is the seat's machine's picture."""
        sizes = self.eval("[document.getElementById('screen').width, document.getElementById('screen').height]")
        if sizes != [VIEW_WIDTH, VIEW_HEIGHT]:
            fail(f'{what}: the canvas has {sizes[0]}x{sizes[1]} pixels, not {VIEW_WIDTH}x{VIEW_HEIGHT}')
        covered = self.covering()
        shown = blacked_out(canvas_pixels(self.screenshot()), covered)
        same_as_one_of(shown, [blacked_out(variant, covered) for variant in adapter_pictures(pid)], what)


class Browser(proc_and_browser.Browser):
    """Headless Chromium of this run, its tabs at the page's size."""

    tab_class = Tab

    def __init__(self):
        super().__init__(work, VIEW_WIDTH, VIEW_HEIGHT)


# ---- Raw WebSocket clients ----

def hello(token):
    return b'\x00' + token.encode()


def connect(server, **options):
    return websocket.create_connection(server.websocket_url(), timeout=20, **options)


def close_code(ws):
    """The code of the close frame the server sends next, data frames before it passed over."""
    while True:
        try:
            opcode, frame = ws.recv_data_frame(True)
        except (websocket.WebSocketConnectionClosedException, websocket.WebSocketTimeoutException):
            return None
        if opcode == websocket.ABNF.OPCODE_CLOSE:
            return struct.unpack('>H', frame.data[:2])[0] if len(frame.data) >= 2 else None


def seat_record(ws, what):
    """The first message after a hello: the seat record, then the whole screen."""
    try:
        message = ws.recv()
    except websocket.WebSocketException as error:
        fail(f'{what}: no seat record ({type(error).__name__} {error})')
    if not isinstance(message, bytes) or len(message) < 17 or message[0] != 0x01:
        fail(f'{what}: the first message is not a seat record: {message[:20]!r}')
    return message[1:17]


def http_get(server, path):
    connection = http.client.HTTPConnection(server.host, timeout=20)
    connection.request('GET', path)
    response = connection.getresponse()
    body = response.read()
    connection.close()
    return response.status, response.getheader('Content-Type', ''), body


def check_door(bin_folder):
    server = Server(bin_folder, [os.path.join(bin_folder, 'banner')], ['--seats', '1'])

    modules = ['kabinet', 'wire', 'records', 'screen', 'presenter', 'input', 'connection', 'words']
    files = {'/': 'text/html', '/font.bin': '', **{f'/{name}.js': 'text/javascript' for name in modules}}
    for path, kind in files.items():
        status, content_type, body = http_get(server, path)
        if status != 200 or kind not in content_type:
            fail(f'GET {path}: {status} {content_type}, not 200 {kind}')
        if path == '/font.bin' and len(body) != 256 * 14:
            fail(f'/font.bin has {len(body)} bytes, not 256 characters of 14')
    for path in ['/../etc/passwd', '/etc/passwd', '/font.bin/..', '//etc/passwd', '/%2e%2e/etc/passwd', '/seat',
                 '/index.html/', '/web_protocol.md']:
        status = http_get(server, path)[0]
        if status != 404:
            fail(f'GET {path}: {status}, not 404')
    ok("the page, its script's modules as text/javascript and its 256x14-byte font are served; every other path "
       'is 404')

    foreign = [('another Origin', dict(origin='http://evil.example')),
               ('the right address over https as Origin', dict(origin=f'https://{server.host}')),
               ('another Host', dict(host=f'evil.example:{server.host.split(":")[1]}')),
               ('another Host and Origin', dict(host='evil.example', origin='http://evil.example'))]
    for name, headers in foreign:
        try:
            connect(server, **headers).close()
            fail(f'the upgrade with {name} was accepted')
        except websocket.WebSocketBadStatusException as refusal:
            if refusal.status_code != 403:
                fail(f'the upgrade with {name} got HTTP {refusal.status_code}, not 403')
    server.no_new_seat('a refused upgrade')
    ok('the upgrade from another Host or Origin is refused with 403')

    other_token = secrets.token_hex(16)
    wrong = b'\x01' + other_token.encode() + bytes(16)
    no_seat_cases = [('hello with another token', hello(other_token), 4003),
                     ('hello with 32 characters that are not all hexadecimal digits', hello(server.token[:31] + 'g'),
                      4003),
                     ('hello with another token in capitals', hello(other_token.upper()), 4003),
                     ('resume with another token', wrong, 4003),
                     ('hello with its token cut short', hello(server.token)[:-1], 4004),
                     ('a press before the hello', b'\x10\x05\x00\x00', 4004),
                     ('resume of a seat that never was', b'\x01' + server.token.encode() + bytes(16), 4006)]
    for name, message, code in no_seat_cases:
        ws = connect(server)
        ws.send_binary(message)
        got = close_code(ws)
        ws.close()
        if got != code:
            fail(f'{name}: close code {got}, not {code}')
    server.no_new_seat('a refused hello')

    bad_messages = [('a message of an unknown type', b'\x7f'),
                    ('a press of the wrong length', b'\x10\x05\x00'),
                    ('a mouse record a byte too long', b'\x13\x00\x00\x00\x00\x00\x00'),
                    ('a mouse x out of the canvas', b'\x13' + struct.pack('<HHB', 640, 0, 0)),
                    ('a press of an unknown key', b'\x10\x16\x00\x00'),
                    ('a text that is not UTF-8', b'\x11\xff'),
                    ('a text message', 'hello'),
                    ('a second hello', hello(server.token))]
    for name, message in bad_messages:
        ws = connect(server)
        ws.send_binary(hello(server.token))
        seat_record(ws, name)
        number, pid = server.next_opened(name, alone=True)
        if isinstance(message, str):
            ws.send(message)
        else:
            ws.send_binary(message)
        got = close_code(ws)
        ws.close()
        if got != 4004:
            fail(f'{name}: close code {got}, not 4004')
        server.wait_closed(number, name)
        wait_seat_gone(pid, name)
    ok(f'a wrong token gets 4003 and starts no seat; a bad hello 4004; each of {len(bad_messages)} bad messages '
       'gets 4004 and powers its seat off')

    # A page may split a message into frames; frames without end are cut off, however small.
    ws = connect(server)
    greeting = hello(server.token)
    for at, fin, opcode in ((0, 0, websocket.ABNF.OPCODE_BINARY), (10, 0, websocket.ABNF.OPCODE_CONT),
                            (20, 1, websocket.ABNF.OPCODE_CONT)):
        ws.send_frame(websocket.ABNF(fin=fin, opcode=opcode, data=greeting[at:at + 10 if not fin else None]))
    seat_record(ws, 'a hello in three frames')
    number, pid = server.next_opened('a hello in three frames', alone=True)
    empty = bytes([0x00, 0x80]) + bytes(4)  # a continuation frame without payload, masked
    ws.sock.sendall(bytes([0x02, 0x80]) + bytes(4))
    sent = 0
    try:
        while sent < 10_000_000:
            ws.sock.sendall(empty * 10_000)
            sent += 10_000
        fail('endless empty frames: the server still reads them after ten million')
    except OSError:
        pass
    ws.close()
    reason = server.wait_closed(number, 'endless empty frames')
    if 'frames' not in reason:
        fail(f'endless empty frames: the seat closed with "{reason}"')
    wait_seat_gone(pid, 'endless empty frames')

    first = connect(server)
    first.send_binary(hello(server.token.upper()))  # the digits spell the same 16 bytes
    key = seat_record(first, 'a good hello in capitals after the bad ones')
    number, pid = server.next_opened('a good hello after the bad ones', alone=True)
    full = connect(server)
    full.send_binary(hello(server.token))
    if close_code(full) != 4001:
        fail('a second seat in a room of one was not refused with 4001')
    full.close()
    server.no_new_seat('a hello in a full room')
    first.sock.shutdown(socket.SHUT_RDWR)  # lost without a close
    first.sock.close()
    back = connect(server)
    back.send_binary(b'\x01' + server.token.encode() + key)
    if seat_record(back, 'a resume') != key:
        fail('the resumed seat has another key')
    server.no_new_seat('a resume')
    if ended(pid):
        fail("the resumed seat's program has ended")
    pasted = 'Съешь же ещё этих мягких французских булок'  # far more keys than the queue's 16
    back.send_binary(b'\x12' + pasted.encode())
    wait_until(10, lambda: any(pasted in row for row in adapter_text(pid)[0]),
               lambda: f'the pasted line is not whole at the prompt: {adapter_text(pid)[0][:3]}')
    again = connect(server)
    again.send_binary(b'\x01' + server.token.encode() + key)
    if close_code(again) != 4006:
        fail('a resume of a seat that has its page was not refused with 4006')
    again.close()
    back.close()
    server.wait_closed(number, 'a page that closed its connection')
    wait_seat_gone(pid, 'a page that closed its connection')
    server.stop('the room of the refusals', signal.SIGINT)
    ok('a hello in three frames gets its seat; endless empty frames cut the connection and power the seat off; '
       'the server serves a good seat after them, its token in capitals; a full room gets 4001; a lost page resumes its seat by its key '
       'and a paste reaches its prompt whole, a second page for it gets 4006; a closed connection powers the seat off; '
       'SIGINT stops the server')


def check_crowd(bin_folder):
    """Idle connections that never say hello, from one without the token, far more than the
    server's descriptors: it keeps a bounded number of them for a bounded time and drops the rest,
    so a page and a seat still come, and when the crowd goes it holds what it held before."""
    hard = open_all_descriptors()
    crowd_size = min(10_000, hard - 256)
    server = Server(bin_folder, [os.path.join(bin_folder, 'banner')])
    resource.prlimit(server.process.pid, resource.RLIMIT_NOFILE, (1024, hard))
    at_rest = descriptors(server.process.pid)
    resting = len(at_rest)
    port = int(server.host.rsplit(':', 1)[1])
    crowd = []
    try:
        for _ in range(crowd_size):
            connection = socket.socket()
            connection.setblocking(False)
            connection.connect_ex(('127.0.0.1', port))
            crowd.append(connection)
        time.sleep(1)
        status, content_type, _ = http_get(server, '/')
        if status != 200 or 'text/html' not in content_type:
            fail(f'{crowd_size} idle connections: GET / got {status} {content_type}')
        ws = connect(server)
        ws.send_binary(hello(server.token))
        seat_record(ws, f'a hello beside {crowd_size} idle connections')
        number, pid = server.next_opened('a hello beside the crowd', alone=True)
        held = descriptor_count(server.process.pid)
        if held > resting + 256 + 8:
            fail(f'{crowd_size} idle connections: the server holds {held} descriptors, {resting} at rest')
        ws.close()
        server.wait_closed(number, 'the seat beside the crowd')
        wait_seat_gone(pid, 'the seat beside the crowd')
    finally:
        for connection in crowd:
            connection.close()
    def beyond_rest():
        return ', '.join(f'{fd} {link}' for fd, (_, link) in sorted(descriptors(server.process.pid).items())
                         if fd not in at_rest)
    wait_until(30, lambda: descriptor_count(server.process.pid) == resting,
               lambda: f'the crowd gone, the server holds {descriptor_count(server.process.pid)} descriptors, '
                       f'not its {resting} at rest (beyond them: {beyond_rest()})')
    server.stop('the room of the crowd')
    ok(f'{crowd_size} idle connections without a hello against a server of 1024 descriptors: a page and a seat '
       f'still come, the server holds at most its bound of them, and {resting} descriptors again once they go')


def check_slow_guests(bin_folder):
    """A connection that sends nothing, and an upgrade without a hello, are closed within a few
    seconds: they cannot hold a place at the door."""
    server = Server(bin_folder, [os.path.join(bin_folder, 'banner')])
    silent = socket.create_connection(('127.0.0.1', int(server.host.rsplit(':', 1)[1])), timeout=30)
    upgraded = connect(server)
    started_at = time.monotonic()
    if close_code(upgraded) != 4003:
        fail('an upgrade without a hello was not closed with 4003')
    try:
        if silent.recv(1) != b'':
            fail('a connection that sent nothing got bytes')
    except socket.timeout:
        fail('a connection that sent nothing is still open after 30 s')
    waited = time.monotonic() - started_at
    if waited > 20:
        fail(f'the silent guests were closed after {waited:.0f} s')
    upgraded.close()
    silent.close()
    server.no_new_seat('the silent guests')
    server.stop('the room of the silent guests')
    ok(f'a connection that sends nothing and an upgrade without a hello (4003) are closed, in {waited:.0f} s')


def check_idle(bin_folder):
    """A seat nobody types at for the idle time is switched off; a key puts that off."""
    server = Server(bin_folder, [os.path.join(bin_folder, 'banner')], ['--idle-minutes', '0.05'])  # 3 s
    ws = connect(server)
    ws.send_binary(hello(server.token))
    seat_record(ws, 'an idle seat')
    number, pid = server.next_opened('an idle seat', alone=True)
    time.sleep(2)
    ws.send_binary(b'\x10\x00\x00\x00')  # a key that types nothing
    pressed = time.monotonic()
    got = close_code(ws)
    waited = time.monotonic() - pressed
    ws.close()
    if got != 4005:
        fail(f'the idle seat was closed with {got}, not 4005')
    if waited < 2.9:
        fail(f'the idle seat was switched off {waited:.1f} s after a key, before its 3 s')
    server.wait_closed(number, 'an idle seat')
    wait_seat_gone(pid, 'an idle seat')
    server.stop('the room of the idle seat')
    ok('a seat nobody typed at for the idle time is switched off with 4005, counted from the last key')


def start_marquee(tab, pid, typed):
    """Enter after the typed message: it runs along the top row, in the ten bands' colours."""
    tab.enter()
    message = typed + ' ' * (80 - len(typed))
    rotations = {message[i:] + message[:i] for i in range(1, 80)}
    seen = set()

    def moved():
        top = adapter_text(pid)[0][0]
        if top in rotations:
            seen.add(top)
        return len(seen) > 1
    wait_until(20, moved,
               lambda: f'no marquee of {typed!r} running along the top row (it shows {adapter_text(pid)[0][0]!r})')
    colours = adapter_text(pid)[1][0]
    if colours != [BANNER_BANDS[column // 8] for column in range(80)]:
        fail(f"the marquee's colours are {colours}, not the ten bands")


def check_stopped(tab, pid, what, photographed):
    """With the seat's program stopped and the page quiet, the page's picture, and the canvas
    photographed when asked, are the machine's."""
    os.killpg(pid, signal.SIGSTOP)
    try:
        tab.settle(what)
        if photographed:
            tab.check_canvas(pid, f'the canvas of {what}')
        same_as_one_of(tab.frame(), adapter_pictures(pid), f"the page's picture of {what}")
    finally:
        os.killpg(pid, signal.SIGCONT)


def check_picture_button(browser, tab, pid):
    """With the seat's program stopped, the page's button downloads the PNG the page makes of its
    colour numbers: 8-bit indexed, the 4:3 pHYs, and through its palette the machine's picture."""
    downloads = os.path.join(work, 'downloads')
    os.makedirs(downloads, exist_ok=True)
    browser.call('Browser.setDownloadBehavior', behavior='allow', downloadPath=downloads)
    os.killpg(pid, signal.SIGSTOP)
    try:
        tab.settle('the stopped marquee')
        made = base64.b64decode(tab.eval(
            "kabinet.picture().then(png => { let s = '';"
            " for (let i = 0; i < png.length; i += 32768) s += String.fromCharCode.apply(null, png.subarray(i, i + 32768));"
            " return btoa(s); })"))
        x, y, w, h = tab.eval("(() => { const r = document.getElementById('picture').getBoundingClientRect();"
                              " return [r.x, r.y, r.width, r.height]; })()")
        for kind in ('mousePressed', 'mouseReleased'):
            tab.call('Input.dispatchMouseEvent', type=kind, x=x + w / 2, y=y + h / 2, button='left', clickCount=1)
        saved = wait_until(10, lambda: [name for name in os.listdir(downloads) if name.endswith('.png')],
                           'the picture button downloaded no PNG')
        with open(os.path.join(downloads, saved[0]), 'rb') as file:
            downloaded = file.read()
        if downloaded != made:
            fail(f'the downloaded {saved[0]} is not the PNG the page makes of its picture')
        if not re.fullmatch(r'kabinet-\d{4}(-\d\d){5}\.png', saved[0]):
            fail(f'the download is named {saved[0]!r}, not by the date and time')
        width, height, chunks, rows = indexed_png.decode(downloaded, saved[0])
        if (width, height) != (640, 350) or chunks.get(b'pHYs') != struct.pack('>IIB', 48, 35, 0):
            fail(f'the downloaded PNG is {width}x{height} with pHYs {chunks.get(b"pHYs")!r}')
        palette = chunks[b'PLTE']
        rgb = b''.join(palette[3 * number:3 * number + 3] for row in rows for number in row)
        same_as_one_of(rgb, adapter_pictures(pid), 'the downloaded PNG through its palette')
    finally:
        os.killpg(pid, signal.SIGCONT)
    ok(f"the page's picture button downloads {saved[0]}: 8-bit indexed, pHYs 48:35, the machine's picture "
       'through its palette')


def check_banner_pages(bin_folder, browser):
    server = Server(bin_folder, [os.path.join(bin_folder, 'banner')])
    pages = []
    # Every letter of the alphabet in the first, Ё and Й in the second, a browser in Russian at an
    # address whose token is in capitals.
    capitalised = server.address[:-32] + server.token.upper()
    for typed, address, languages in [('Съешь же ещё этих мягких французских булок да выпей чаю', server.address, None),
                                      ('Ёлка Йод', capitalised, 'ru-RU,ru;q=0.9,en;q=0.8')]:
        tab = browser.open(address, languages)
        tab.front()
        tab.wait_open('a page of banner')
        number, pid = server.next_opened('a page of banner')
        tab.type(typed)
        wait_until(20, lambda: typed in adapter_text(pid)[0][0][len(BANNER_PROMPT):],
                   lambda: f'the Cyrillic keys {typed!r} do not reach banner '
                           f'(its top row: {adapter_text(pid)[0][0]!r})')
        pages.append((tab, typed, number, pid))
    for tab, typed, number, pid in pages:
        tab.front()
        tab.settle('a page at the prompt')
        same_as_one_of(tab.frame(), adapter_pictures(pid), f'the page of the seat typed {typed!r}')
    (marquee, message, marquee_seat, marquee_pid), (prompt, _, prompt_seat, prompt_pid) = pages
    if marquee_pid == prompt_pid or marquee.frame() == prompt.frame():
        fail('two tabs do not show two seats')
    ok(f'two tabs are two seats (processes {marquee_pid} and {prompt_pid}), Cyrillic keys typed at each, '
       "each page's picture its own machine's; an address with the token in capitals gets its seat")

    prompt.front()
    check_stopped(prompt, prompt_pid, 'the prompt and its blinking cursor', photographed=True)
    ok("at the prompt, the canvas photographed, its blinking cursor's cell included, is the machine's picture")

    marquee.front()
    start_marquee(marquee, marquee_pid, message)
    check_stopped(marquee, marquee_pid, 'the stopped marquee', photographed=True)
    ok("Enter starts the marquee in its ten bands; stopped, the canvas photographed at 1280x960 and scaled back "
       "is the machine's picture pixel for pixel")
    check_picture_button(browser, marquee, marquee_pid)

    # The server has let go of the page's idle connections, which the browser may still keep.
    time.sleep(6)
    third = browser.open(server.address)
    opened_at = time.monotonic()
    wait_until(10, lambda: third.eval("window.kabinet && kabinet.state === 'open' && kabinet.messages > 0"),
               'a tab opened while another seat plays does not show its seat')
    waited = time.monotonic() - opened_at
    third_seat, third_pid = server.next_opened('a tab opened while another seat plays')
    processes = check_sealed(server, 'three tabs of banner')
    third.close()
    server.wait_closed(third_seat, 'the third tab closed')
    wait_seat_gone(third_pid, 'the third tab closed')
    ok(f'a tab opened while another seat plays has its seat in {waited:.1f} s; no process of the three seats '
       f'({processes}) holds a socket or a descriptor of the server or of another seat')

    prompt.front()
    prompt.ctrl_c()
    wait_until(10, lambda: prompt.eval('kabinet.closeCode') == 1000,
               lambda: f'Ctrl+C at the prompt: close code {prompt.eval("kabinet.closeCode")}, not 1000')
    if prompt.eval('kabinet.state') != 'closed' or prompt.eval("document.getElementById('notice').hidden"):
        fail('Ctrl+C at the prompt: the page does not show that the program ended')
    said = prompt.eval("[document.documentElement.lang, document.getElementById('notice-text').textContent]")
    if said[0] != 'ru' or not said[1].startswith('Программа завершилась (код '):
        fail(f'Ctrl+C at the prompt of a browser in Russian: the page (lang {said[0]}) says {said[1]!r}')
    server.wait_closed(prompt_seat, 'Ctrl+C at the prompt')
    wait_seat_gone(prompt_pid, 'Ctrl+C at the prompt')
    ok('Ctrl+C ends banner at its prompt: close code 1000, the page says so (in Russian), the seat is gone')

    for languages, language, text in [(None, 'en', "This address needs the room's token"),
                                      ('ru', 'ru', 'В адресе этой страницы нет ключа комнаты'),
                                      ('en-GB,ru;q=0.9', 'en', "This address needs the room's token")]:
        tab = browser.open(server.address[:-33], languages)  # the origin and its /, no token
        wait_until(20, lambda: tab.eval("window.kabinet?.state") == 'closed', 'a page without the token')
        said = tab.eval("[document.documentElement.lang, document.getElementById('notice-text').textContent]")
        if said != [language, text]:
            fail(f'a page without the token, languages {languages}: {said}, not {[language, text]}')
        tab.close()
    server.no_new_seat('pages without the token')
    ok("a page without the token says so in the browser's language, Russian or else English, its lang set to match")

    marquee.close()
    server.wait_closed(marquee_seat, 'a closed tab')
    wait_seat_gone(marquee_pid, 'a closed tab')
    ok("closing the tab ends its seat's program and every process of its group")
    prompt.close()
    server.stop('the room of banner')


def highlighted(picture):
    """The menu item whose highlight box is drawn in yellow, from its corners: the box spans
    x 170-405 and y 30 s + 90 to 30 s + 120 for item s."""
    yellow = bytes.fromhex('ffff55')
    at = lambda x, y: picture[3 * (640 * y + x):3 * (640 * y + x) + 3]
    found = [s for s in (1, 2, 3)
             if all(at(x, y) == yellow for x in (170, 405) for y in (30 * s + 90, 30 * s + 120))]
    return found[0] if len(found) == 1 else None


def shell_room(bin_folder):
    """A room of the shell with the demo's settings."""
    folder = tempfile.mkdtemp(dir=work)
    settings = os.path.join(folder, 'settings.toml')
    subprocess.run([os.path.join(TOOLS, 'demo_settings.sh'), bin_folder, settings], check=True)
    environment = dict(os.environ, KABINET_SETTINGS=settings)
    return Server(bin_folder, [os.path.join(bin_folder, 'shell')], environment=environment, folder=folder)


def check_shell(bin_folder, browser):
    server = shell_room(bin_folder)
    tab = browser.open(server.address)
    tab.front()
    tab.wait_open('the page of the shell')
    number, shell = server.next_opened('the page of the shell')
    tab.type('Гость')
    tab.enter()
    tab.type('гость')
    tab.enter()
    wait_until(60, lambda: highlighted(adapter_picture(shell, True, True)[1]) == 1,
               'the name and password typed do not lead to the menu with its first item highlighted')

    def arrow():
        return adapter_picture(shell, True, True)[0]

    def click(x, y):
        """Moved until the arrow's point is at the pixel, as a hand moves the mouse watching the
        arrow, then a left click about as long as a hand's."""
        want = at = (x, y)
        for _ in range(5):
            tab.mouse('mouseMoved', *at)
            if poll(1, lambda: arrow() == want):
                break
            seen = arrow()
            if not seen:
                fail('the menu shows no arrow')
            at = (at[0] + want[0] - seen[0], at[1] + want[1] - seen[1])
        else:
            fail(f'the arrow does not come to {want}: it stays at {arrow()}')
        tab.mouse('mousePressed', *at, buttons=1)
        time.sleep(0.15)  # the menu reads the button as it is when it looks, and looks again 0.3 s after a move
        tab.mouse('mouseReleased', *at)
    click(300, 165)
    wait_until(20, lambda: highlighted(adapter_picture(shell, True, True)[1]) == 2,
               'a click on the second item does not move the highlight there')
    click(300, 165)

    def game():
        found = [pid for pid in descendants(shell) if program_of(pid) == 'coins']
        return found[0] if found else None
    coins = wait_until(20, game, 'a second click on the second item does not start coins under the shell')
    prompt = 'Введите кол-во кружков: '
    font = http_get(server, '/font.bin')[2]
    light_cyan = bytes.fromhex('55ffff')

    def prompt_shown():
        """The prompt's glyphs in light cyan on the top row, on colour 0 (the one the shell left)."""
        frame = tab.frame()
        paper = None
        for column, character in enumerate(prompt.encode('cp866')):
            for line in range(14):
                for dot in range(8):
                    at = 3 * (640 * line + 8 * column + dot)
                    if font[14 * character + line] & (0x80 >> dot):
                        if frame[at:at + 3] != light_cyan:
                            return None
                    elif frame[at:at + 3] != (paper := paper or frame[at:at + 3]) or paper == light_cyan:
                        return None
        return frame
    wait_until(20, prompt_shown, "the page does not show coins' prompt on its top row in light cyan")
    tab.settle("coins' prompt")
    same_as_one_of(tab.frame(), adapter_pictures(shell), "the page's picture of coins")
    ok(f'the shell logged in by keys; a click on its second item selects it, a second one starts coins '
       f'(process {coins} under the shell), and the page shows its prompt')

    other = connect(server)
    other.send_binary(hello(server.token))
    seat_record(other, 'a second seat beside the shell running coins')
    other_seat, other_pid = server.next_opened('a second seat beside the shell running coins')
    processes = check_sealed(server, 'the shell running coins beside another seat')
    other.close()
    server.wait_closed(other_seat, 'the second seat beside the shell')
    wait_seat_gone(other_pid, 'the second seat beside the shell')
    ok(f'no process of the two seats ({processes}, the shell and coins among them) holds a socket or a descriptor '
       "of the server or of the other seat; the room's listening socket is the server's alone")

    server.stop('the room of the shell stopped with SIGTERM')
    wait_until(10, lambda: tab.eval('kabinet.closeCode') == 4008,
               lambda: f'the server stopped: the page has close code {tab.eval("kabinet.closeCode")}, not 4008')
    if not ended(coins):
        fail('the server stopped: coins still runs')
    ok('SIGTERM stops the server with status 0: the page gets 4008, the shell and its game end')
    tab.close()


def check_taps_in_one_write(bin_folder):
    """A raw client's seat of the shell, logged in by a paste; then ten taps by turns on the menu's
    third and first items, each tap's press and release two frames in one write, so that the seat
    takes both before the shell looks at the button: each moves the highlight all the same."""
    server = shell_room(bin_folder)
    ws = connect(server)
    ws.send_binary(hello(server.token))
    seat_record(ws, 'the raw client of the shell')
    number, shell = server.next_opened('the raw client of the shell')

    def drain():  # the seat's screen, read and dropped so that the server never waits on this client
        try:
            while ws.recv() is not None:
                pass
        except (websocket.WebSocketException, OSError):
            pass
    threading.Thread(target=drain, daemon=True).start()
    ws.send_binary(b'\x12' + 'Гость\nгость\n'.encode())
    wait_until(60, lambda: highlighted(adapter_picture(shell, True, True)[1]) == 1,
               'the raw client: the name and password pasted do not lead to the menu')

    def mouse(x, y, buttons=0):
        return websocket.ABNF.create_frame(b'\x13' + struct.pack('<HHB', x, y, buttons), websocket.ABNF.OPCODE_BINARY)

    def arrow():
        return adapter_picture(shell, True, True)[0]
    at = (300, 200)
    for tap in range(1, 11):
        item = 3 if tap % 2 else 1
        want = (300, 200 if item == 3 else 120)
        for _ in range(5):  # the seat moves the pointer by the browser's moves from where the shell put it
            ws.send_frame(mouse(*at))
            if poll(1, lambda: arrow() == want):
                break
            seen = arrow()
            if seen:
                at = (min(639, max(0, at[0] + want[0] - seen[0])), min(349, max(0, at[1] + want[1] - seen[1])))
        else:
            fail(f'the raw client: the arrow does not come to {want} for tap {tap}: it stays at {arrow()}')
        ws.sock.sendall(mouse(*at, buttons=1).format() + mouse(*at).format())
        wait_until(20, lambda: highlighted(adapter_picture(shell, True, True)[1]) == item,
                   f'the raw client: tap {tap}, its press and release in one write on item {item}, '
                   f'does not move the highlight there')
    ws.close()
    server.wait_closed(number, 'the raw client of the shell gone')
    server.stop('the room of the raw client of the shell')
    ok('ten taps, each press and release in one write, by turns on the shell\'s third and first items: each moves '
       'the highlight')


def site_copy(site_file, folder, port, upstream_port, certificate, key):
    """The site file with this test's ports, certificate and log; each line it changes must be there."""
    with open(site_file) as file:
        site = file.read()
    changes = [(r'listen\s+443\s+ssl;', f'listen 127.0.0.1:{port} ssl;'),
               (r'ssl_certificate\s+\S+;', f'ssl_certificate {certificate};'),
               (r'ssl_certificate_key\s+\S+;', f'ssl_certificate_key {key};'),
               (r'access_log\s+\S+;', f'access_log {folder}/access.log;'),
               (r'error_log\s+\S+;', f'error_log {folder}/error.log;'),
               (r'proxy_pass\s+http://127\.0\.0\.1:8866;', f'proxy_pass http://127.0.0.1:{upstream_port};')]
    for pattern, replacement in changes:
        site, count = re.subn(pattern, lambda _: replacement, site)
        if count != 1:
            fail(f'the site file has {count} lines matching {pattern}, not one')
    return site


def check_behind_nginx(bin_folder, browser, site_file):
    folder = tempfile.mkdtemp(dir=work)
    for each in (work, folder):
        os.chmod(each, 0o711)  # nginx's workers may run as another user
    certificate, key = os.path.join(folder, 'certificate.pem'), os.path.join(folder, 'key.pem')
    subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=localhost', '-days', '1',
                    '-keyout', key, '-out', certificate], check=True, capture_output=True)
    port, upstream_port = free_port(), free_port()
    public_origin = f'https://localhost:{port}'
    server = Server(bin_folder, [os.path.join(bin_folder, 'banner')], ['--public-origin', public_origin],
                    listen=f'127.0.0.1:{upstream_port}')
    if server.origin != public_origin:
        fail(f'with --public-origin {public_origin} the server says to open {server.address}')
    with open(os.path.join(folder, 'site.conf'), 'w') as file:
        file.write(site_copy(site_file, folder, port, upstream_port, certificate, key))
    configuration = os.path.join(folder, 'nginx.conf')
    with open(configuration, 'w') as file:
        file.write(f"""worker_processes 1;
pid {folder}/nginx.pid;
error_log {folder}/error.log;
events {{ worker_connections 64; }}
http {{
    client_body_temp_path {folder}/client_body;
    proxy_temp_path {folder}/proxy;
    fastcgi_temp_path {folder}/fastcgi;
    uwsgi_temp_path {folder}/uwsgi;
    scgi_temp_path {folder}/scgi;
    include {folder}/site.conf;
}}
""")
    nginx = start([NGINX, '-p', folder + '/', '-e', f'{folder}/error.log', '-c', configuration, '-g', 'daemon off;'],
                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def listening():
        if nginx.poll() is not None:
            fail(f'nginx ended with status {nginx.returncode}: {nginx.stderr.read().decode().strip()}')
        try:
            socket.create_connection(('127.0.0.1', port), timeout=1).close()
            return True
        except OSError:
            return False
    wait_until(20, listening, 'nginx does not listen')

    tls = {'cert_reqs': ssl.CERT_NONE}
    try:
        websocket.create_connection(f'wss://localhost:{port}/seat', timeout=20, sslopt=tls,
                                    origin='https://evil.example').close()
        fail('through nginx, the upgrade from another Origin was accepted')
    except websocket.WebSocketBadStatusException as refusal:
        if refusal.status_code != 403:
            fail(f'through nginx, the upgrade from another Origin got HTTP {refusal.status_code}, not 403')
    server.no_new_seat('through nginx, a refused upgrade')

    tab = browser.open(server.address)
    tab.front()
    tab.wait_open('the page through nginx')
    number, pid = server.next_opened('the page through nginx')
    typed = 'Через прокси'
    tab.type(typed)
    start_marquee(tab, pid, typed)
    check_stopped(tab, pid, 'the marquee through nginx', photographed=False)
    tab.close()
    server.wait_closed(number, 'a closed tab through nginx')
    wait_seat_gone(pid, 'a closed tab through nginx')
    with open(os.path.join(folder, 'access.log')) as file:
        log = file.read()
    if 'GET /seat' not in log:
        fail(f"nginx's access log has no request of /seat: {log!r}")
    if server.token in log:
        fail("nginx's access log has the room's token")
    end(nginx)
    server.stop('the room behind nginx')
    ok(f'behind nginx with TLS ({os.path.basename(site_file)}, --public-origin): the page of banner typed at shows '
       "its marquee, another Origin gets 403, the tab closed ends the seat, the token is in no log")


def check_door_and_crowd(bin_folder):
    check_door(bin_folder)
    check_crowd(bin_folder)


def lan_address():
    """This host's address on its network, not the loopback's, or None when it has none."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.connect(('198.51.100.1', 9))  # a route is looked up; nothing is sent
        except OSError:
            return None
        address = probe.getsockname()[0]
    return None if address.startswith('127.') else address


def clipboard_tab(browser, server, what):
    """A tab of the room in front, its seat open, allowed the clipboard: (the tab, the seat's pid)."""
    tab = browser.open(server.address)
    tab.front()
    tab.wait_open(what)
    tab.allow_clipboard()
    return tab, server.next_opened(what)[1]


def check_screen_text(bin_folder, browser):
    """The screen's text for a screen reader and the clipboard. On banner's text screen: the prompt
    in the live region, the marquee announced at most once a second and only its row, Ctrl+Shift+C
    copying what the window would copy. On the shell's 640x350 picture: its name prompt and its
    menu's items in the live region, the copy of its words. Through the clipboard's API and, in a
    page at a plain-HTTP LAN address (no secure context), through the copy event."""
    banner = [os.path.join(bin_folder, 'banner')]
    server = Server(bin_folder, banner)
    tab, pid = clipboard_tab(browser, server, 'a page of banner')
    wait_until(10, lambda: tab.read_aloud() == ([BANNER_PROMPT], True),
               lambda: f'the live region reads {tab.read_aloud()}, not the prompt, politely')
    tab.copy_screen()
    wait_until(5, lambda: tab.clipboard() == run_picture_tool(pid, 'copy').decode(),
               lambda: f'Ctrl+Shift+C copied {tab.clipboard()!r}, not the screen {run_picture_tool(pid, "copy")!r}')
    tab.type('Ёж')
    wait_until(10, lambda: adapter_text(pid)[0][0].rstrip() == BANNER_PROMPT + 'Ёж',
               lambda: f'after Ctrl+Shift+C and Ёж the top row is {adapter_text(pid)[0][0]!r}')
    ok('the live region reads the prompt; Ctrl+Shift+C copies the screen as the window would, types nothing and '
       'breaks nothing')

    # Every change of the live region over a few seconds of the marquee: when, and which lines.
    tab.eval("window.announced = []; new MutationObserver(records => window.announced.push([performance.now(),"
             " [...new Set(records.map(r => { let node = r.target;"
             " while (node.parentNode.id !== 'screen-text') node = node.parentNode;"
             " return [...node.parentNode.children].indexOf(node); }))]]))"
             ".observe(document.getElementById('screen-text'), {subtree: true, childList: true, characterData: true})")
    start_marquee(tab, pid, 'Ёж')
    time.sleep(4)
    announced = tab.eval('window.announced')
    times = [at for at, _ in announced]
    gaps = [later - earlier for earlier, later in zip(times, times[1:])]
    if len(announced) < 3 or min(gaps) < 990 or any(lines != [0] for _, lines in announced[1:]):
        fail(f'the marquee changed the live region {len(announced)} times in 4 s, {gaps} ms apart, '
             f'lines {[lines for _, lines in announced]}')
    ok(f'the marquee is announced once a second ({len(announced)} times in 4 s), its row alone')

    # The shell draws its screens into the 640x350 picture: the live region reads its words.
    shell_tab, shell = clipboard_tab(browser, shell_room(bin_folder), 'the page of the shell')
    prompt = 'Введите имя пользователя:'
    wait_until(30, lambda: prompt in shell_tab.read_aloud()[0],
               lambda: f'the live region reads {shell_tab.read_aloud()[0]}, not the name prompt')
    shell_tab.type('Гость')
    shell_tab.enter()
    shell_tab.type('гость')
    shell_tab.enter()
    items = ['@ Магические квадраты @', '@ Игра в монетки @', '@ Съешь все! @']
    wait_until(60, lambda: all(item in shell_tab.read_aloud()[0] for item in items),
               lambda: f'the live region reads {shell_tab.read_aloud()[0]}, not the menu\'s items {items}')
    shell_tab.settle("the shell's menu")
    shell_tab.copy_screen()
    wait_until(5, lambda: shell_tab.clipboard() == run_picture_tool(shell, 'copy').decode(),
               lambda: f"Ctrl+Shift+C in the menu copied {shell_tab.clipboard()!r}, not the picture's words "
                       f"{run_picture_tool(shell, 'copy')!r}")
    if poll(1, lambda: descendants(shell)):
        fail(f'Ctrl+Shift+C in the menu started {[program_of(pid) for pid in descendants(shell)]}')
    ok("the live region reads the shell's name prompt and its menu's items; Ctrl+Shift+C there copies the "
       "picture's words as the window would, and launches nothing")
    shell_tab.close()

    address = lan_address()
    if not address:
        ok('this host has no address but the loopback: the copy through the copy event is not tried')
        return
    lan = Server(bin_folder, banner, listen=f'{address}:0')
    lan_tab = browser.open(lan.address)
    lan_tab.front()
    lan_tab.wait_open('a page at a LAN address')
    _, lan_pid = lan.next_opened('a page at a LAN address')
    if lan_tab.eval('isSecureContext || navigator.clipboard !== undefined'):
        fail(f'the page at {lan.origin} is a secure context, with the clipboard API')
    lan_tab.type('Йод')  # its screen then differs from what the clipboard holds
    wait_until(10, lambda: adapter_text(lan_pid)[0][0].rstrip() == BANNER_PROMPT + 'Йод',
               lambda: f'Йод typed at {lan.origin}: the top row is {adapter_text(lan_pid)[0][0]!r}')
    lan_tab.settle('Йод typed at a LAN address')
    lan_tab.copy_screen()
    expected = run_picture_tool(lan_pid, 'copy').decode()
    tab.front()
    wait_until(5, lambda: tab.clipboard() == expected,
               lambda: f'Ctrl+Shift+C at {lan.origin} copied {tab.clipboard()!r}, not the screen {expected!r}')
    ok(f'at {lan.origin}, without the clipboard API, Ctrl+Shift+C copies the screen through the copy event')


def check_door_clocks(bin_folder):
    check_slow_guests(bin_folder)
    check_idle(bin_folder)


def in_browser(check):
    """The check given a Chromium of its own, which it leaves with nothing of it running."""
    def run(bin_folder, *arguments):
        browser = Browser()
        check(bin_folder, browser, *arguments)
        browser.quit()
    return run


# Each group of checks is a test of its own, by name: what it runs and how many arguments it takes
# after the binaries' folder. The door, its clocks and the taps are raw clients; the pages of
# banner, the shell's menu clicked, the screen's text and the page behind nginx each start a Chromium.
GROUPS = {'door': (check_door_and_crowd, 0),
          'door-clocks': (check_door_clocks, 0),
          'taps': (check_taps_in_one_write, 0),
          'banner': (in_browser(check_banner_pages), 0),
          'shell': (in_browser(check_shell), 0),
          'screen-text': (in_browser(check_screen_text), 0),
          'nginx': (in_browser(check_behind_nginx), 1)}


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in GROUPS or len(sys.argv) != 3 + GROUPS[sys.argv[2]][1]:
        print(__doc__.split('\n\n')[1], file=sys.stderr)
        return 64
    bin_folder = os.path.abspath(sys.argv[1])
    group, arguments = sys.argv[2], sys.argv[3:]
    global picture_tool
    picture_tool = os.path.join(bin_folder, 'adapter_picture')
    missing = [name for name in ('kabinet-monitor', 'kabinet-web', 'banner', 'shell', 'coins', 'kabinet-settings',
                                 'adapter_picture') if not os.access(os.path.join(bin_folder, name), os.X_OK)]
    if missing:
        print(f'FAIL: no {", ".join(missing)} in {bin_folder}', flush=True)
        return 1
    started_at = time.monotonic()

    def checks():
        GROUPS[group][0](bin_folder, *arguments)
        ok(f'the web monitor: {group}, in {time.monotonic() - started_at:.0f} s')
    return run_checks(f'kabinet-web-test-{group}-', checks)


def run_checks(prefix, checks):
    """Runs checks() with this run's temporary folder in work, as proc_and_browser.run_checks does."""
    def in_work(folder):
        global work
        work = folder
        checks()
    return proc_and_browser.run_checks(prefix, in_work)


if __name__ == '__main__':
    sys.exit(main())
