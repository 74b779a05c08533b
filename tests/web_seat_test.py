#!/usr/bin/python3
"""A seat of the web monitor against raw WebSocket clients: what belongs to one page stays with it.

Usage: web_seat_test.py BIN_FOLDER [--sanitized]

- Resumed again and again while banner's marquee runs, each page's first message after its seat
  record is the whole screen, and the screen each page ends with, the program stopped, is the
  machine's: no message built for an earlier page reaches a later one.
- A paste the seat cannot hold back rings the page's bell; one it can arrives whole, silently.
- A seat's program finds the room's --dir in KABINET_FOLDER, over one of that name in the room's own
  environment: the folder where the shell keeps its files, whatever its settings name.
- A password pasted into a seat leaves no copy in the server's memory once the seat has taken it,
  nor once the seat has closed: a core of the server (gcore) has it neither in UTF-8 nor in code
  page 866, with permessage-deflate (each message deflated on its own, as the server asks) and
  without. Under the sanitizers (--sanitized), whose cores run to tens of gigabytes, no core is
  written.

Each process started here is known by its pid and ended here. Prints "ok: ..." lines, or
"FAIL: ..." and exits 1.
"""
import mmap
import os
import random
import secrets
import signal
import socket
import subprocess
import sys
import tempfile
import time
import zlib

import websocket

import web_test
from seat_records import Screen  # found where web_test found its tools
from web_test import (BANNER_PROMPT, Server, adapter_text, connect, fail, hello, ok, seat_record, wait_seat_gone,
                      wait_until)

GCORE = '/usr/bin/gcore'


def take(screen, message):
    try:
        screen.take(message)
    except ValueError as error:
        fail(str(error))


def receive(ws, screen, seconds):
    """The messages that come within the time, taken into the screen; how many."""
    ws.settimeout(seconds)
    count = 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ws.settimeout(max(0.001, deadline - time.monotonic()))
        try:
            message = ws.recv()
        except websocket.WebSocketTimeoutException:
            break
        take(screen, message)
        count += 1
    return count


def until_quiet(ws, screen, quiet=0.3):
    while receive(ws, screen, quiet):
        pass


def drop(ws):
    """The connection lost without a close, as a sleeping laptop's."""
    ws.sock.shutdown(socket.SHUT_RDWR)
    ws.sock.close()


def resume(server, key, what):
    ws = connect(server)
    ws.send_binary(b'\x01' + server.token.encode() + key)
    if seat_record(ws, what) != key:
        fail(f'{what}: the resumed seat has another key')
    return ws


def type_line(ws, text):
    for character in text:
        ws.send_binary(b'\x10\x00\x00\x00')
        ws.send_binary(b'\x11' + character.encode())
    ws.send_binary(b'\x10\x05\x00\x00')  # Enter


def seated_banner(bin_folder, what):
    server = Server(bin_folder, [os.path.join(bin_folder, 'banner')])
    ws = connect(server)
    ws.send_binary(hello(server.token))
    key = seat_record(ws, what)
    number, pid = server.next_opened(what, alone=True)
    wait_until(20, lambda: BANNER_PROMPT in adapter_text(pid)[0][0], f'{what}: no prompt of banner')
    return server, ws, key, number, pid


def same_screen(screen, pid, what):
    text, attributes = adapter_text(pid)
    if screen.rows() != text or screen.attributes != attributes:
        row = next(r for r in range(25) if screen.rows()[r] != text[r] or screen.attributes[r] != attributes[r])
        fail(f"{what}: the page's row {row} is {screen.rows()[row]!r} {screen.attributes[row][:12]}..., "
             f"the machine's {text[row]!r} {attributes[row][:12]}...")


def check_resumes_at_the_marquee(bin_folder):
    what = 'a seat resumed at the marquee'
    server, ws, key, number, pid = seated_banner(bin_folder, what)
    type_line(ws, 'Kabinet')
    wait_until(20, lambda: BANNER_PROMPT not in adapter_text(pid)[0][0], f'{what}: the marquee does not start')
    chance = random.Random(16)
    resumes, compared = 60, 0
    for round in range(resumes):
        drop(ws)
        ws = resume(server, key, what)
        screen = Screen()
        first = ws.recv()
        if not first or first[0] != 0x02:
            fail(f'{what}: resume {round + 1} was sent {first[:8].hex()} first, not the whole screen')
        take(screen, first)
        receive(ws, screen, chance.choice([0, 0.005, 0.02, 0.05, 0.1]))
        if round % 10 == 9 or round == resumes - 1:
            os.killpg(pid, signal.SIGSTOP)
            try:
                until_quiet(ws, screen)
                same_screen(screen, pid, f'{what}, resume {round + 1}')
            finally:
                os.killpg(pid, signal.SIGCONT)
            compared += 1
    ws.close()
    server.wait_closed(number, what)
    wait_seat_gone(pid, what)
    server.stop(what)
    ok(f'{resumes} resumes while the marquee runs, some as the greeting was in flight: each page is sent the whole '
       f'screen first, and the {compared} stopped to compare show the machine\'s screen')


def check_paste_bell(bin_folder):
    what = 'a paste at the prompt'
    server, ws, key, number, pid = seated_banner(bin_folder, what)
    screen = Screen()
    until_quiet(ws, screen)
    ws.send_binary(b'\x12' + 'Кабинет'.encode())
    wait_until(10, lambda: 'Кабинет' in adapter_text(pid)[0][0], f'{what}: the pasted word does not reach the prompt')
    until_quiet(ws, screen)
    if screen.bells:
        fail(f'{what}: a paste the seat could hold rang the bell')
    # Two pastes of the longest a page may send, the second while the first still waits.
    os.killpg(pid, signal.SIGSTOP)
    try:
        longest = b'\x12' + b'a' * 65536
        ws.send_binary(longest)
        ws.send_binary(longest)
        wait_until(10, lambda: receive(ws, screen, 0.1) >= 0 and screen.bells,
                   f'{what}: keys beyond what the seat holds back were dropped without a bell')
    finally:
        os.killpg(pid, signal.SIGCONT)
    ws.close()
    server.wait_closed(number, what)
    wait_seat_gone(pid, what)
    server.stop(what)
    ok('a paste the seat holds back arrives without a bell; keys beyond its backlog ring the page\'s bell')


def forms_in_core(pid, folder, forms):
    """The names of the forms found in the process's memory as gcore writes it (a core under the
    sanitizers runs to gigabytes: searched mapped, not read)."""
    prefix = os.path.join(folder, 'core')
    run = subprocess.run([GCORE, '-o', prefix, str(pid)], capture_output=True, timeout=240, check=False)
    path = f'{prefix}.{pid}'
    if run.returncode != 0 or not os.path.exists(path):
        fail(f'gcore {pid}: {run.stderr.decode(errors="replace").strip()[-300:]}')
    try:
        with open(path, 'rb') as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as core:
            return [name for name, form in forms.items() if core.find(form) >= 0]
    finally:
        os.remove(path)


def deflated_frame(payload):
    """A binary message of one frame compressed as permessage-deflate has it (RSV1, the sync
    flush's tail left off), on its own as the server asks (client_no_context_takeover), within the
    window it allows."""
    deflater = zlib.compressobj(6, zlib.DEFLATED, -12)
    data = deflater.compress(payload) + deflater.flush(zlib.Z_SYNC_FLUSH)
    return websocket.ABNF(fin=1, rsv1=1, opcode=websocket.ABNF.OPCODE_BINARY, data=data[:-4])


def close_unread(ws):
    """A close from a client that reads nothing the server sent (it cannot inflate it): what
    comes passed over until the server's close and the end of the connection."""
    ws.send_close()
    ws.sock.settimeout(10)
    while ws.sock.recv(65536):
        pass
    ws.sock.close()


def check_folder_given(bin_folder):
    what = "a room's --dir"
    banner = os.path.join(bin_folder, 'banner')
    server = Server(bin_folder, ['/bin/sh', '-c', 'printf %s "$KABINET_FOLDER" >where && exec "$0"', banner],
                    environment=dict(os.environ, KABINET_FOLDER='/elsewhere'))
    ws = connect(server)
    ws.send_binary(hello(server.token))
    seat_record(ws, what)
    number, pid = server.next_opened(what, alone=True)
    wait_until(20, lambda: BANNER_PROMPT in adapter_text(pid)[0][0], f'{what}: no prompt of banner')
    with open(os.path.join(server.folder, 'where')) as where:
        given = where.read()
    if given != os.path.realpath(server.folder):
        fail(f'{what}: the program found KABINET_FOLDER={given!r}, not the room\'s folder {server.folder!r}')
    ws.close()
    server.wait_closed(number, what)
    wait_seat_gone(pid, what)
    server.stop(what)
    ok(f"{what} reaches the seat's program as KABINET_FOLDER, over the room's own")


def check_password_left_nowhere(bin_folder):
    folder = tempfile.mkdtemp(dir=web_test.work)
    password = f'Тайна-{secrets.token_hex(6)}-Пароль'
    forms = {'UTF-8': password.encode(), 'code page 866': password.encode('cp866')}
    for deflated in (False, True):
        what = 'a password pasted' + (' over permessage-deflate' if deflated else '')
        server = Server(bin_folder, [os.path.join(bin_folder, 'banner')])
        options = dict(header=['Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits'])
        ws = connect(server, **(options if deflated else {}))
        extensions = ws.getheaders().get('sec-websocket-extensions', '')
        if deflated and not ('permessage-deflate' in extensions and 'client_no_context_takeover' in extensions):
            fail(f'{what}: the server answered the offer with {extensions!r}')
        send = (lambda payload: ws.send_frame(deflated_frame(payload))) if deflated else ws.send_binary
        send(hello(server.token))
        if not deflated:
            seat_record(ws, what)
        number, pid = server.next_opened(what, alone=True)
        wait_until(20, lambda: BANNER_PROMPT in adapter_text(pid)[0][0], f'{what}: no prompt of banner')
        send(b'\x12' + password.encode())
        wait_until(10, lambda: password in adapter_text(pid)[0][0], f'{what}: the password does not reach the prompt')
        found = forms_in_core(server.process.pid, folder, forms)
        if found:
            fail(f"{what}: the server's core has the password in {' and '.join(found)} after the seat took it")
        # Pasted again, and the page gone: the seat's memory freed holds none either.
        send(b'\x12' + password.encode())
        time.sleep(1)  # taken by banner, whose line has no room left for it
        if deflated:
            close_unread(ws)
        else:
            ws.close()
        server.wait_closed(number, what)
        wait_seat_gone(pid, what)
        found = forms_in_core(server.process.pid, folder, forms)
        if found:
            fail(f"{what}: the server's core has the password in {' and '.join(found)} after its seat closed")
        server.stop(what)
    ok("a password pasted, with and without permessage-deflate, is in no copy in the server's core once the seat "
       'has taken it, nor once the seat has closed, in UTF-8 or in code page 866')


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[2:] not in ([], ['--sanitized']):
        print('usage: web_seat_test.py BIN_FOLDER [--sanitized]', file=sys.stderr)
        return 64
    bin_folder = os.path.abspath(sys.argv[1])
    web_test.picture_tool = os.path.join(bin_folder, 'adapter_picture')
    missing = [name for name in ('kabinet-monitor', 'kabinet-web', 'banner', 'adapter_picture')
               if not os.access(os.path.join(bin_folder, name), os.X_OK)]
    if not os.access(GCORE, os.X_OK):
        missing.append(GCORE)
    if missing:
        print(f'FAIL: no {", ".join(missing)}', flush=True)
        return 1

    def checks():
        check_paste_bell(bin_folder)
        check_folder_given(bin_folder)
        check_resumes_at_the_marquee(bin_folder)
        if len(sys.argv) == 2:
            check_password_left_nowhere(bin_folder)
        else:
            print('note: under the sanitizers no core of the server is searched for a pasted password', flush=True)
    return web_test.run_checks('kabinet-web-seat-test-', checks)


if __name__ == '__main__':
    sys.exit(main())
