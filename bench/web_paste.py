#!/usr/bin/python3
"""Prints what a long paste costs the web monitor, for each build given, side by side: the CPU of
the server (all its threads) over 5 s while a paste of 65,536 keys waits behind banner stopped with
SIGSTOP, so that the program takes none of them; and the time and the server's CPU for a paste of
20,000 keys to drain into the tests' probe, which takes keys as fast as it can and prints each
(drained once the probe has printed the last key and, all of them taken, its prompt again).

Usage: bench/web_paste.py BIN_FOLDER [OTHER_BIN_FOLDER ...]

Everything started here is known by its pid and ended before the script ends; the pages are
WebSocket clients of this script on loopback.
"""
import os
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests'))
import web_test  # noqa: E402
from proc_and_browser import cpu_ns  # noqa: E402  (on the path web_test put it on)
from web_test import BANNER_PROMPT, Server, adapter_text, connect, hello, seat_record, wait_until  # noqa: E402

WAITING_SECONDS = 5
WAITING_KEYS = 65536
DRAINED_KEYS = 20000


def seated(bin_folder, program, what):
    server = Server(bin_folder, [os.path.join(bin_folder, program)])
    ws = connect(server)
    ws.send_binary(hello(server.token))
    seat_record(ws, what)
    number, pid = server.next_opened(what, alone=True)
    # The page takes every message, as a browser's would, so that the seat is never held up by it.
    reading = threading.Thread(target=read_all, args=(ws,), daemon=True)
    reading.start()
    return server, ws, number, pid


def read_all(ws):
    try:
        while True:
            ws.recv()
    except Exception:  # the connection closed: the run is over
        pass


def press_enter(ws):
    ws.send_binary(b'\x10\x05\x00\x00')


def waiting_cpu(bin_folder):
    what = 'a paste waiting behind a stopped program'
    server, ws, number, pid = seated(bin_folder, 'banner', what)
    wait_until(20, lambda: BANNER_PROMPT in adapter_text(pid)[0][0], f'{what}: no prompt of banner')
    os.killpg(pid, signal.SIGSTOP)
    try:
        ws.send_binary(b'\x12' + b'a' * WAITING_KEYS)
        time.sleep(0.5)
        before = cpu_ns(server.process.pid)
        time.sleep(WAITING_SECONDS)
        used = cpu_ns(server.process.pid) - before
    finally:
        os.killpg(pid, signal.SIGCONT)
    ws.close()
    server.wait_closed(number, what)
    server.stop(what)
    return used / 1e9


def all_taken(rows):
    """The probe printed the last key, and its prompt after it: no key of the paste was lost."""
    return any('key 98' in row and rows[n + 1].startswith('> ') for n, row in enumerate(rows[:-1]))


def drain(bin_folder):
    what = 'a paste drained into the probe'
    server, ws, number, pid = seated(bin_folder, 'probe', what)
    ws.send_binary(b'\x12' + f'wait,{DRAINED_KEYS}'.encode())
    press_enter(ws)
    time.sleep(0.5)
    before, started = cpu_ns(server.process.pid), time.monotonic()
    ws.send_binary(b'\x12' + b'a' * (DRAINED_KEYS - 1) + b'b')
    wait_until(120, lambda: all_taken(adapter_text(pid)[0]),
               f'{what}: the probe never took the last of the {DRAINED_KEYS} keys')
    seconds, used = time.monotonic() - started, cpu_ns(server.process.pid) - before
    ws.close()
    server.wait_closed(number, what)
    server.stop(what)
    return seconds, used / 1e9


def main():
    if len(sys.argv) < 2:
        print(__doc__.split('\n\n')[1], file=sys.stderr)
        return 64
    folders = [os.path.abspath(folder) for folder in sys.argv[1:]]
    figures = {}

    def measure():
        for folder in folders:
            web_test.picture_tool = os.path.join(folder, 'adapter_picture')
            figures[folder] = (waiting_cpu(folder), *drain(folder))

    status = web_test.run_checks('kabinet-web-paste-', measure)
    for folder, (waiting, seconds, used) in figures.items():
        print(f'{folder}: {waiting:.3f} s of CPU per {WAITING_SECONDS} s with {WAITING_KEYS} keys waiting; '
              f'{DRAINED_KEYS} keys drained in {seconds:.2f} s using {used:.3f} s of CPU')
    return status


if __name__ == '__main__':
    sys.exit(main())
