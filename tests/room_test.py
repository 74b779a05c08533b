#!/usr/bin/python3
"""kabinet-room, the classroom's server, run directly in a temporary state folder.

Usage: room_test.py BIN_FOLDER SOURCE_FOLDER serve|files|unit

serve: the room's shell reads the classroom's settings from the credentials folder systemd would
pass; on every address (0.0.0.0), the room takes the Host and Origin of the machine's name and
refuses another site's; the token is kept (0600, the folder 0700) and the address the same after
a restart; `address` prints the address the room wrote, `--qr` a QR code of its shape; `new-token`
gives the running room a new token: the old one is refused with 4003, the new one gets a seat, and
the seat open before it keeps going. files: a token file the room cannot take (a link, readable by
others, not a token, cut short) and a folder others can write to stop it with 70 and its reason;
a second room in the same folder is refused; wrong options end with 64. unit: the service unit is
clean to `systemd-analyze verify` (a copy whose ExecStart is the built binary, its manual page
found) and its exposure is printed.

Each process started here is known by its pid and ended here. Prints "ok: ..." lines, or
"FAIL: ..." and exits 1; 77 when systemd-analyze is missing for unit.
"""
import os
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import threading

import websocket

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools'))
from proc_and_browser import end, ended, fail, run_checks, start, wait_until

TOKEN_LINE = re.compile(r'^http://(.+):(\d+)/#([0-9a-f]{32})$')


def ok(message):
    print('ok: ' + message, flush=True)


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=30, **options)


class Room:
    """kabinet-room serving folder; its address read from the file it writes there."""

    def __init__(self, bin_folder, folder, listen='0.0.0.0:0', credentials=None):
        self.bin_folder, self.folder = bin_folder, folder
        environment = {key: value for key, value in os.environ.items()
                       if key not in ('KABINET_ADAPTER_FD', 'KABINET_SETTINGS', 'XDG_CONFIG_HOME', 'STATE_DIRECTORY',
                                      'CREDENTIALS_DIRECTORY')}
        environment['HOME'] = folder  # no settings of the user's
        if credentials:
            environment['CREDENTIALS_DIRECTORY'] = credentials
        address_file = os.path.join(folder, 'room.address')
        if os.path.exists(address_file):
            os.unlink(address_file)
        self.process = start([os.path.join(bin_folder, 'kabinet-room'), '--listen', listen, '--dir', folder],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=environment)
        self.lines = []  # what it logs
        threading.Thread(target=lambda: self.lines.extend(line.decode().rstrip('\n') for line in self.process.stderr),
                         daemon=True).start()
        wait_until(20, lambda: os.path.exists(address_file) or self.process.poll() is not None,
                   'the room wrote no address')
        if self.process.poll() is not None:
            self.process.wait()
            fail(f'the room ended with {self.process.returncode}: {self.lines}')
        self.address = self.command('address').strip()
        found = TOKEN_LINE.match(self.address)
        if not found:
            fail(f'not an address with a token: {self.address!r}')
        self.host, self.port, self.token = found.group(1), int(found.group(2)), found.group(3)

    def command(self, *words):
        done = run([os.path.join(self.bin_folder, 'kabinet-room'), *words, '--dir', self.folder])
        if done.returncode != 0:
            fail(f'kabinet-room {" ".join(words)} ended with {done.returncode}: {done.stderr}')
        return done.stdout

    def seat_program(self, number):
        """The pid of seat number's program, once the room has logged it."""
        pattern = re.compile(rf'kabinet-room: seat {number} opened: process (\d+)$')
        found = wait_until(10, lambda: next((m for m in map(pattern.match, self.lines) if m), None),
                           f'the room logged no seat {number}')
        return int(found.group(1))

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        if self.process.wait(20) != 0:
            fail(f'the room ended with {self.process.returncode} on SIGTERM')
        end(self.process)


def seat(room, token, host=None):
    """The close code the room answers a hello with (None: a seat, its connection returned too),
    the upgrade sent with the Host and Origin of host (the address's by default)."""
    host = host or room.host
    ws = websocket.create_connection(f'ws://127.0.0.1:{room.port}/seat', timeout=20,
                                     host=f'{host}:{room.port}', origin=f'http://{host}:{room.port}')
    ws.send_binary(b'\x00' + token.encode())
    opcode, frame = ws.recv_data_frame(True)
    if opcode == websocket.ABNF.OPCODE_CLOSE:
        ws.close()
        return int.from_bytes(frame.data[:2], 'big'), None
    if frame.data[:1] != b'\x01':
        fail(f'the first message after a hello is not a seat record: {frame.data[:20]!r}')
    return None, ws


def upgrade_status(room, host):
    """The HTTP status of an upgrade with the Host and Origin of host."""
    with socket.create_connection(('127.0.0.1', room.port), timeout=20) as connection:
        connection.sendall((f'GET /seat HTTP/1.1\r\nHost: {host}:{room.port}\r\nOrigin: http://{host}:{room.port}\r\n'
                            'Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n'
                            'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n').encode())
        return int(connection.recv(100).split(b' ')[1])


def qr_modules(text):
    """The modules of a QR code drawn in half blocks (True: dark), checked for its shape: a square
    of a QR code's side, a quiet zone of 4 light modules and the three finder patterns."""
    halves = {'█': (False, False), '▀': (False, True), '▄': (True, False), ' ': (True, True)}
    lines = text.splitlines()
    width = len(lines[0])
    if any(len(line) != width for line in lines) or any(c not in halves for line in lines for c in line):
        fail(f'the QR code is not lines of one width in half blocks: {lines[:3]!r}')
    rows = [[halves[c][half] for c in line] for line in lines for half in (0, 1)][:width]
    side = width - 8
    if len(rows) != width or side < 21 or (side - 21) % 4 != 0:
        fail(f'the QR code is {width} wide and {len(lines)} lines high: no QR code with its quiet zone')
    if any(rows[r][c] for r in range(width) for c in range(width) if min(r, c) < 4 or max(r, c) >= width - 4):
        fail('the QR code has a dark module in its quiet zone')
    finder = [[r in (0, 6) or c in (0, 6) or (2 <= r <= 4 and 2 <= c <= 4) for c in range(7)] for r in range(7)]
    for top, left in ((4, 4), (4, width - 11), (width - 11, 4)):
        if [row[left:left + 7] for row in rows[top:top + 7]] != finder:
            fail(f'no finder pattern at module {top - 4}, {left - 4}')
    return side


def check_serve(bin_folder, source_folder, work):
    folder = os.path.join(work, 'state', 'room')
    # The classroom's settings as systemd passes a credential: a folder of them, the file read-only.
    credentials = os.path.join(work, 'credentials')
    os.mkdir(credentials)
    settings = os.path.join(credentials, 'settings.toml')
    subprocess.run([os.path.join(source_folder, 'tools', 'demo_settings.sh'), bin_folder, settings], check=True)
    os.chmod(settings, 0o400)
    os.chmod(credentials, 0o500)
    room = Room(bin_folder, folder, credentials=credentials)
    if room.host in ('0.0.0.0', '[::]'):
        fail(f'the address printed is {room.address}, which no pupil can open')
    modes = {name: stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode) for name in ('room.token', 'room.address')}
    folder_mode = stat.S_IMODE(os.stat(folder).st_mode)
    if modes != {'room.token': 0o600, 'room.address': 0o600} or folder_mode != 0o700:
        fail(f'the modes are {modes} and the folder {oct(folder_mode)}')
    with open(os.path.join(folder, 'room.token')) as file:
        if file.read() != room.token + '\n':
            fail('the token file does not hold the address\'s token')
    code, first = seat(room, room.token)
    if code is not None:
        fail(f'a hello at the address printed was refused with {code}')
    first_program = room.seat_program(1)
    name = socket.gethostname()
    code, by_name = seat(room, room.token, host=name)
    if code is not None:
        fail(f'a hello with the Host and Origin of the machine\'s name {name} was refused with {code}')
    by_name.close()
    for host, what in (('localhost', 'localhost'), ('kabinet.example.org', 'another site')):
        status = upgrade_status(room, host)
        if status != (101 if host == 'localhost' else 403):
            fail(f'an upgrade with the Host and Origin of {what} got {status}')
    ok(f'on 0.0.0.0 the address printed is {room.host}, the machine\'s name {name} and localhost get a seat, '
       'another site is refused; the token 0600, the folder 0700')

    qr = room.command('address', '--qr')
    *code_lines, last = qr.splitlines()
    if last != room.address:
        fail(f'address --qr does not end with the address: {last!r}')
    side = qr_modules('\n'.join(code_lines))
    ok(f'address --qr draws a QR code of {side} modules with its quiet zone and finder patterns, then the address')

    old = room.token
    announced = room.command('new-token').strip()
    new = TOKEN_LINE.match(announced)
    if not new or new.group(3) == old or announced != room.command('address').strip():
        fail(f'new-token printed {announced!r}, not the new address that address prints')
    if seat(room, old)[0] != 4003:
        fail('the old token still gets a seat after new-token')
    code, second = seat(room, new.group(3))
    if code is not None:
        fail(f'the new token was refused with {code}')
    if ended(first_program) or any(line.startswith('kabinet-room: seat 1 closed') for line in room.lines):
        fail(f'the seat open before new-token was closed (or its shell found no settings): {room.lines}')
    first.close()
    second.close()
    ok('new-token: the running room refuses the old token with 4003, gives the new one a seat, '
       'and the seat open before (its shell given the settings of the credentials folder) keeps going')

    room.stop()
    again = Room(bin_folder, folder, credentials=credentials)
    if again.token != new.group(3):
        fail(f'after a restart the token is {again.token}, not the one kept')
    again.stop()
    os.chmod(credentials, 0o700)  # for the folder's removal
    ok('the token kept survives a restart')


def refusal(bin_folder, folder, reason, *options):
    done = run([os.path.join(bin_folder, 'kabinet-room'), '--listen', '127.0.0.1:0', '--dir', folder, *options])
    if done.returncode != 70 or reason not in done.stderr:
        fail(f'expected 70 and "{reason}", got {done.returncode}: {done.stderr}')


def check_files(bin_folder, source_folder, work):
    folder = os.path.join(work, 'room')
    os.mkdir(folder, 0o700)
    token = os.path.join(folder, 'room.token')
    elsewhere = os.path.join(work, 'elsewhere')
    with open(elsewhere, 'w') as file:
        file.write('0' * 32 + '\n')
    os.chmod(elsewhere, 0o600)
    cases = [('a link', lambda: os.symlink(elsewhere, token), 'cannot read the room\'s token'),
             ('readable by others', lambda: (write(token, 'a' * 32 + '\n'), os.chmod(token, 0o644)), 'others may read'),
             ('not hexadecimal', lambda: write(token, 'g' * 32 + '\n'), 'not a token'),
             ('cut short', lambda: write(token, 'a' * 20), 'not a token'),
             ('two lines', lambda: write(token, 'a' * 32 + '\n' + 'b' * 32 + '\n'), 'not a token')]
    for what, make, reason in cases:
        make()
        refusal(bin_folder, folder, reason)
        os.unlink(token)
    os.chmod(folder, 0o777)
    refusal(bin_folder, folder, 'others can write to the folder')
    os.chmod(folder, 0o700)
    ok(f'a token file {", ".join(case[0] for case in cases)}, or a folder others can write to, stops the room (70)')

    room = Room(bin_folder, folder, listen='127.0.0.1:0')
    refusal(bin_folder, folder, f'a room already serves this folder (process {room.process.pid})')
    room.process.kill()
    room.process.wait()
    told = room.command('new-token')
    if 'no room serves it now' not in told:
        fail(f'new-token after the room was killed: {told!r}')
    with open(os.path.join(folder, 'room.token')) as file:
        kept = file.read().strip()
    again = Room(bin_folder, folder, listen='127.0.0.1:0')
    if again.token != kept:
        fail('the room started after a killed one does not take the token kept')
    again.stop()
    ok('a second room in the same folder is refused, naming the first one\'s process; killed, it leaves no lock: '
       'new-token tells no room, and the next start takes the new token')

    for words in (['--bad'], ['--seats', '0'], ['--listen', '127.0.0.1'], ['extra'], ['address', '--qr', 'x'],
                  ['address', '--seats', '2'], ['new-token', '--qr']):
        done = run([os.path.join(bin_folder, 'kabinet-room'), *words])
        if done.returncode != 64 or 'usage: kabinet-room' not in done.stderr:
            fail(f'kabinet-room {" ".join(words)}: {done.returncode}, {done.stderr!r}')
    for words in (['--help'], ['address', '--help'], ['new-token', '--help']):
        done = run([os.path.join(bin_folder, 'kabinet-room'), *words])
        if done.returncode != 0 or not done.stdout.startswith('usage: kabinet-room') or done.stderr:
            fail(f'kabinet-room {" ".join(words)}: {done.returncode}, {done.stdout!r}, {done.stderr!r}')
    environment = dict(os.environ, KABINET_ROOM_LISTEN='nowhere')
    done = run([os.path.join(bin_folder, 'kabinet-room'), '--dir', folder], env=environment)
    if done.returncode != 64 or 'KABINET_ROOM_LISTEN' not in done.stderr:
        fail(f'a wrong KABINET_ROOM_LISTEN: {done.returncode}, {done.stderr!r}')
    done = run([os.path.join(bin_folder, 'kabinet-room'), 'address', '--dir', os.path.join(work, 'none')])
    if done.returncode != 70 or 'no room has served' not in done.stderr:
        fail(f'address of a folder no room served: {done.returncode}, {done.stderr!r}')
    ok('wrong options and a wrong KABINET_ROOM_LISTEN end with 64, --help with 0 for each command, address of a folder no room '
       'served with 70')


def write(path, text):
    with open(path, 'w') as file:
        file.write(text)
    os.chmod(path, 0o600)


def check_unit(bin_folder, source_folder, work):
    analyze = shutil.which('systemd-analyze')
    if not analyze:
        print('skipped: no systemd-analyze', flush=True)
        sys.exit(77)
    with open(os.path.join(source_folder, 'packaging', 'kabinet-room.service')) as file:
        unit = file.read()
    installed = '/usr/libexec/kabinet/kabinet-room'
    if f'ExecStart={installed}\n' not in unit:
        fail(f'the unit does not start {installed}')
    os.makedirs(os.path.join(work, 'man', 'man1'))
    shutil.copy(os.path.join(source_folder, 'packaging', 'man', 'kabinet-room.1'), os.path.join(work, 'man', 'man1'))
    copy = os.path.join(work, 'kabinet-room.service')
    write(copy, unit.replace(installed, os.path.join(bin_folder, 'kabinet-room')))
    done = run([analyze, 'verify', copy], env=dict(os.environ, MANPATH=os.path.join(work, 'man')))
    if done.returncode != 0 or done.stdout.strip() or done.stderr.strip():
        fail(f'systemd-analyze verify: {done.returncode}: {done.stdout}{done.stderr}')
    done = run([analyze, 'security', '--offline=true', copy])
    exposure = re.search(r'Overall exposure level for \S+: ([\d.]+)', done.stdout)
    if not exposure:
        fail(f'systemd-analyze security printed no exposure: {done.stdout}{done.stderr}')
    ok(f'the unit is clean to systemd-analyze verify; exposure {exposure.group(1)}')


GROUPS = {'serve': check_serve, 'files': check_files, 'unit': check_unit}


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in GROUPS:
        print(__doc__.split('\n\n')[1], file=sys.stderr)
        return 64
    bin_folder, source_folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    return run_checks('kabinet-room-test-', lambda work: GROUPS[sys.argv[3]](bin_folder, source_folder, work))


if __name__ == '__main__':
    sys.exit(main())
