#!/usr/bin/python3
"""Prints what the web monitor costs, in one run: SEATS pages of banner at its prompt (the CPU of
the server and all the seats' processes over 10 s, the memory a seat, the bytes a page gets while
nothing changes), the same seats running banner's marquee (CPU, and the bytes a page gets a second
on the wire and inflated), the time from a key in a headless Chromium tab to the canvas's frame
that shows it, and the CPU of that Chromium with 30 tabs of one window at the prompt (the last
opened shown, the others hidden behind it, as a visitor has them), beside it the same browser
showing a bare blink of the cursor's rate over them (what the frames of the blink cost whatever
draws them), and 30 tabs each in a window of its own, all shown. Two more sections, each run on
its own, put another build's figures beside these: --seating, the time plain clients take to be
seated in rooms of 100 and 1,000 seats and the descriptors each seat holds; --door, a page and a
seat sought while 10,000 idle connections without the token press on a server of 1,024
descriptors.

Usage: bench/web_seats.py BIN_FOLDER [SEATS]   (SEATS: 100 unless given)
       bench/web_seats.py BIN_FOLDER --seating|--door [--against OTHER_BIN_FOLDER]

The pages of the first two rows are WebSocket clients of this script that offer permessage-deflate
as a browser does and inflate what they get themselves; the third is a real tab of /usr/bin/chromium
driven through DevTools. Everything started here is known by its pid and ended before the script
ends, and every seat is checked to have ended with it.
"""
import os
import re
import resource
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib

try:
    import websocket
except ImportError:  # another Python first on the path: the system's has the module
    if os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3") and os.access("/usr/bin/python3", os.X_OK):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise SystemExit("web_seats: no module websocket (Debian's python3-websocket)")

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))  # shared with the web test
from proc_and_browser import (Browser, Failure, cpu_ns, cpu_ticks, descriptor_count, ended, end, fail, holders,
                              kill, listening_socket, open_all_descriptors, poll, processes_of, pss_kb, start)
from seat_records import Screen  # the page's screen, as the tests read it

SECONDS = 10          # each measured stretch
KEYS_TO_PICTURE = 50  # keys typed in the browser tab
TABS_AT_REST = 30     # tabs of one Chromium at banner's prompt
MESSAGE_TEXT = "Kabinet"
PROMPT = "Введите сообщение"


class Cpu:
    """What each process took of one core over the seconds, in %: by the scheduler's count, and
    by utime + stime."""

    def __init__(self, pids, seconds):
        before = {pid: (cpu_ns(pid), cpu_ticks(pid)) for pid in pids}
        time.sleep(seconds)
        after = {pid: (cpu_ns(pid), cpu_ticks(pid)) for pid in pids}
        self.exact = {pid: 100 * (after[pid][0] - before[pid][0]) / 1e9 / seconds for pid in pids}
        self.ticks = {pid: 100 * (after[pid][1] - before[pid][1]) / seconds for pid in pids}

    def rows(self, server, digits, goal=""):
        """All of them, the server's processes among them, and all by utime + stime."""
        return [(f"  CPU, the server and all the seats' processes ({len(self.exact)})",
                 f"{sum(self.exact.values()):.{digits}f} % of one core", goal),
                ("    of which the server's (kabinet-web and its watcher)",
                 f"{sum(self.exact[pid] for pid in server):.{digits}f} %", ""),
                ("    all by utime + stime (a tick's grain a process)", f"{sum(self.ticks.values()):.2f} %", "")]


# --- The server ------------------------------------------------------------------------------

class Server:
    """kabinet-monitor web with banner in every seat, on a free port of the loopback."""

    def __init__(self, bin_folder, seats, folder):
        self.process = start(
            [os.path.join(bin_folder, "kabinet-monitor"), "web", "--listen", "127.0.0.1:0", "--seats", str(seats),
             "--dir", folder, "--", os.path.join(bin_folder, "banner")],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.pid = self.process.pid
        self.opened = {}  # seat number -> its program's pid, the leader of the seat's process group
        self.closed = set()
        self.lines = []
        self.lock = threading.Lock()
        self.reader = None
        self.known = {self.pid}

    def read_address(self):
        address = self.process.stdout.readline().decode().strip()
        found = re.fullmatch(r"http://(127\.0\.0\.1:\d+)/#([0-9a-f]{32})", address)
        if not found:
            said = self.process.stderr.read().decode() if self.process.wait(5) is not None else ""
            fail(f"the server printed no address: {address!r} {said}")
        self.address, self.host, self.token = address, found[1], found[2]
        self.reader = threading.Thread(target=self.read_log, daemon=True)
        self.reader.start()

    def read_log(self):
        for raw in self.process.stderr:
            line = raw.decode(errors="replace").rstrip("\n")
            with self.lock:
                self.lines.append(line)
                if opened := re.fullmatch(r"kabinet-web: seat (\d+) opened: process (\d+)", line):
                    self.opened[int(opened[1])] = int(opened[2])
                elif closed := re.fullmatch(r"kabinet-web: seat (\d+) closed", line):
                    self.closed.add(int(closed[1]))

    def seat_groups(self):
        with self.lock:
            return set(self.opened.values())

    def note(self):
        """The server's processes now, its seats' among them, to see them end."""
        self.known |= processes_of([self.pid], self.seat_groups())

    def stop(self):
        """SIGTERM, as a host's service manager stops it: every seat is powered off first; then
        nothing it started may stay."""
        self.note()
        end(self.process)
        if self.reader:
            self.reader.join(5)
        kill_left(self.known | processes_of([], self.seat_groups()), "processes of the server")


def kill_left(pids, what):
    """Waits for the processes to be gone; any still there after 10 s is killed, and said."""
    if poll(10, lambda: all(ended(pid) for pid in pids), 0.1):
        return
    left = sorted(pid for pid in pids if not ended(pid))
    kill(left)
    print(f"web_seats: {what} left, killed: " + " ".join(map(str, left)), file=sys.stderr)


# --- A page of this script -------------------------------------------------------------------

_validate = websocket.ABNF.validate


def _validate_deflated(frame, skip_utf8_validation=False):
    """The module knows no extension: a deflated frame (RSV1) passes, its bit kept for the reader."""
    rsv1, frame.rsv1 = frame.rsv1, 0
    try:
        return _validate(frame, skip_utf8_validation)
    finally:
        frame.rsv1 = rsv1


websocket.ABNF.validate = _validate_deflated


def frame_bytes(payload_length):
    """A frame from the server as on the wire: its header (unmasked) and payload."""
    return payload_length + (2 if payload_length < 126 else 4 if payload_length < 65536 else 10)


class Page:
    """One seat's page: hello, then a thread that reads the seat's messages, keeps its text screen
    and counts the bytes."""

    def __init__(self, server):
        self.socket = websocket.create_connection(
            f"ws://{server.host}/seat", origin=f"http://{server.host}",
            header=["Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits"])
        answer = self.socket.getheaders().get("sec-websocket-extensions", "")
        self.deflated = "permessage-deflate" in answer
        self.inflater = zlib.decompressobj(-15)
        self.screen = Screen()
        self.wire = self.payload = self.messages = self.pings = 0
        self.last_message = time.monotonic()
        self.close_code = None
        self.error = None
        self.socket.send_binary(b"\x00" + server.token.encode())
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        pieces, deflated = [], False
        try:
            while True:
                frame = self.socket.recv_frame()
                self.wire += frame_bytes(len(frame.data))
                if frame.opcode == websocket.ABNF.OPCODE_PING:
                    self.pings += 1
                    self.socket.pong(frame.data)
                    continue
                if frame.opcode == websocket.ABNF.OPCODE_CLOSE:
                    self.close_code = struct.unpack("!H", frame.data[:2])[0] if len(frame.data) >= 2 else 1005
                    return
                if frame.opcode != websocket.ABNF.OPCODE_CONT:
                    pieces, deflated = [], bool(frame.rsv1)
                pieces.append(frame.data)
                if not frame.fin:
                    continue
                message = b"".join(pieces)
                if deflated:
                    message = self.inflater.decompress(message + b"\x00\x00\xff\xff")
                self.payload += len(message)
                self.messages += 1
                self.last_message = time.monotonic()
                try:
                    self.screen.take(message)
                except ValueError as error:
                    self.error = error
        except Exception as error:  # the connection's end, or a message this page cannot read
            if self.close_code is None:
                self.error = error

    def type(self, text):
        """As the page types it: a press of the physical key, then the text it made."""
        for character in text:
            if character == "\r":
                self.socket.send_binary(bytes([0x10, 5, 0, 0]))
                continue
            letter = character.lower()
            key = [1, ord(letter) - ord("a")] if "a" <= letter <= "z" else [0, 0]
            self.socket.send_binary(bytes([0x10, *key, 1 if character.isupper() else 0]))
            self.socket.send_binary(b"\x11" + character.encode())

    def close(self):
        """The tab closed: a close of 1000, and the server's close read by the thread."""
        try:
            if self.close_code is None:
                self.socket.send_close(1000)
        except Exception:
            pass
        self.reader.join(5)
        self.socket.shutdown()


# --- The browser -----------------------------------------------------------------------------

# Stamps every keydown (capture phase) and, from there, looks each frame for the page's next
# message: the frame whose callback first sees it is the one whose picture shows it (the page draws
# a message into the canvas as it comes).
OBSERVER = """(() => {
  const bench = window.kabinetBench = { results: [], pending: null };
  addEventListener('keydown', () => {
    if (bench.pending) return;
    const pending = bench.pending = { down: performance.now(), seen: kabinet.messages };
    const look = () => {
      if (kabinet.messages === pending.seen) return requestAnimationFrame(look);
      bench.results.push({ down: pending.down, message: kabinet.lastMessageAt, frame: performance.now() });
      bench.pending = null;
    };
    requestAnimationFrame(look);
  }, true);
  return true;
})()"""


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, round(share * (len(ordered) - 1)))]


def key_to_picture(tab):
    if not poll(20, lambda: tab.eval("window.kabinet?.state") == "open"):
        fail("the tab got no seat: " + str(tab.eval("window.kabinet?.closeCode")))
    # The prompt shown and nothing more coming.
    poll(10, lambda: tab.eval("performance.now() - (kabinet.lastMessageAt ?? performance.now())") > 1000)
    tab.eval(OBSERVER)
    for count in range(KEYS_TO_PICTURE):
        letter = chr(ord("a") + count % 26)
        tab.key(letter, "Key" + letter.upper(), letter, virtual_key=ord(letter.upper()))
        done = tab.eval(
            "new Promise(done => { const start = performance.now(); const look = () => "
            f"kabinetBench.results.length > {count} || performance.now() - start > 3000 ? "
            f"done(kabinetBench.results.length > {count}) : setTimeout(look, 2); look(); }})")
        if not done:
            fail(f"key {count + 1} in the tab brought no message")
        time.sleep(0.05 + 0.017 * (count % 7) / 7)  # keys at every phase of the frame
    return tab.eval("kabinetBench.results")


def tabs_at_rest(browser, server, count, windows=False):
    """COUNT tabs of the browser at banner's prompt (its first tab among them), in one window or
    each in a window of its own, seated and told nothing for a second: the CPU all the browser's
    processes take over SECONDS."""
    for _ in range(count - len(browser.tabs())):
        browser.open_unattached(server.address, windows)
    resting = "window.kabinet?.state === 'open' && performance.now() - kabinet.lastMessageAt > 1000"
    if not poll(60, lambda: len(browser.tabs()) == count and all(browser.evaluate_in(tab, resting)
                                                                 for tab in browser.tabs()), 0.5):
        fail(f"not all {count} tabs are seated and quiet: " +
             " ".join(str(browser.evaluate_in(tab, "window.kabinet?.state")) for tab in browser.tabs()))
    return browser_at_rest(browser)


# A page that does nothing but blink a cell-sized block at the cursor's phases: what the browser
# takes for the frames of the blink alone, whatever draws them.
BARE_BLINK = ("data:text/html,<body style='margin:0;background:%23000'><div id=b style='position:fixed;left:0;top:0;"
              "width:16px;height:4px;background:%23aaa'></div><script>const period = 1000 * CURSOR / 70; let shown = true;"
              "(function flip() { b.style.visibility = (shown = !shown) ? 'visible' : 'hidden'; const now = performance.now();"
              "setTimeout(flip, (Math.floor(now / period) + 1) * period - now + 1); })();</script></body>")


def bare_blink_at_rest(browser):
    """One more tab shown in the window, over the others, with the bare blink of the cursor."""
    browser.open_unattached(BARE_BLINK.replace("CURSOR", "8"))
    time.sleep(2)
    return browser_at_rest(browser)


def browser_at_rest(browser):
    time.sleep(2)  # the browser done with the DevTools sessions that looked
    # Its process group (renderers, the GPU process) and the crash handlers that leave it.
    pids = processes_of([], {browser.process.pid}) | set(browser.processes())
    return Cpu(pids, SECONDS), {pid: chromium_kind(pid) for pid in pids}


def browser_rows(rest, kinds, goal=""):
    """All the browser's processes, by kind, and the renderers."""
    rows = [(f"  CPU, all the browser's processes ({len(kinds)})", f"{sum(rest.exact.values()):.2f} % of one core", goal)]
    by_kind = {}
    for pid, kind in kinds.items():
        by_kind[kind] = by_kind.get(kind, 0) + rest.exact[pid]
    rows.append(("    of which, by kind of process",
                 ", ".join(f"{kind} {share:.2f} %" for kind, share in sorted(by_kind.items(), key=lambda each: -each[1])
                           if share >= 0.01), ""))
    renderers = sorted((rest.exact[pid] for pid, kind in kinds.items() if kind == "renderer"), reverse=True)
    if renderers:
        rows.append(("    the busiest renderer, and the others together",
                     f"{renderers[0]:.2f} % and {sum(renderers[1:]):.2f} %", ""))
    return rows


def chromium_kind(pid):
    """A Chromium process's --type (renderer, gpu-process, ...), "browser" for the first."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            found = re.search(rb"--type=([a-z-]+)", cmdline.read())
    except OSError:
        return "gone"
    return found[1].decode() if found else "browser"


# --- Seating, and the door ------------------------------------------------------------------

CROWD = 10_000                 # idle connections at the door
CROWD_SERVER_DESCRIPTORS = 1024  # the server's soft limit meanwhile


def seat_plainly(server, count):
    """COUNT plain clients (no deflate, nothing read but the seat record), each upgraded and its
    hello sent in turn, then every seat record read: (the seconds from the first connection to
    the last record, the clients)."""
    clients = []
    started = time.monotonic()
    for _ in range(count):
        client = websocket.create_connection(f"ws://{server.host}/seat", origin=f"http://{server.host}", timeout=60)
        client.send_binary(b"\x00" + server.token.encode())
        clients.append(client)
    for client in clients:
        message = client.recv()
        if not isinstance(message, bytes) or message[:1] != b"\x01":
            fail(f"a plain client got {message[:20]!r} first, not its seat record")
    return time.monotonic() - started, clients


def close_plainly(clients):
    """Each client's close frame, then its socket shut: the seat goes as a closed tab's does."""
    for client in clients:
        try:
            client.send_close(1000)
        except Exception:
            pass
    for client in clients:
        client.shutdown()


def seating(bin_folder, work):
    figures = {}
    for seats in (100, 1000):
        server = Server(bin_folder, seats, work)
        clients = []
        try:
            server.read_address()
            time.sleep(0.5)
            took, clients = seat_plainly(server, seats)
            figures[f"{seats} seats seated by plain clients"] = f"{took:.2f} s ({1000 * took / seats:.2f} ms a seat)"
            if seats == 100:
                if not poll(10, lambda: len(server.seat_groups()) == seats):
                    fail("the server named fewer seats than it opened")
                for number in (1, 50, 100):
                    with server.lock:
                        leader = server.opened[number]
                    members = processes_of([], {leader})
                    figures[f"  descriptors of seat {number}'s processes ({len(members)})"] = \
                        str(sum(descriptor_count(pid) for pid in members))
                figures["  processes holding the room's listening socket"] = \
                    str(len(holders(listening_socket(int(server.host.rsplit(":", 1)[1])))))
                figures["  descriptors of the server"] = str(descriptor_count(server.pid))
        finally:
            close_plainly(clients)
            server.stop()
    return figures


def door(bin_folder, work):
    """The crowd arrives and stays; a page and a seat are sought a second later; the server's CPU
    is counted over the seconds from the crowd's start meanwhile; the crowd goes."""
    figures = {}
    hard = open_all_descriptors()
    server = Server(bin_folder, 30, work)
    crowd, seat = [], None
    try:
        server.read_address()
        resource.prlimit(server.pid, resource.RLIMIT_NOFILE, (CROWD_SERVER_DESCRIPTORS, hard))
        time.sleep(0.5)
        resting = descriptor_count(server.pid)
        own = processes_of([server.pid])
        cpu = threading.Thread(target=lambda: figures.update(
            {f"the server's CPU over {SECONDS} s from the crowd's start":
             f"{sum(Cpu(own, SECONDS).exact.values()):.1f} % of one core"}))
        cpu.start()
        port = int(server.host.rsplit(":", 1)[1])
        for _ in range(CROWD):
            connection = socket.socket()
            connection.setblocking(False)
            connection.connect_ex(("127.0.0.1", port))
            crowd.append(connection)
        time.sleep(1)
        during = descriptor_count(server.pid)
        asked = time.monotonic()
        try:
            with urllib.request.urlopen(f"http://{server.host}/", timeout=20) as answer:
                answer.read()
            seat = websocket.create_connection(f"ws://{server.host}/seat", origin=f"http://{server.host}", timeout=20)
            seat.send_binary(b"\x00" + server.token.encode())
            if seat.recv()[:1] != b"\x01":
                raise OSError("no seat record")
            came = f"{1000 * (time.monotonic() - asked):.0f} ms"
        except (OSError, websocket.WebSocketException) as error:
            came = f"none within {time.monotonic() - asked:.0f} s ({type(error).__name__})"
        figures["a page and a seat, the crowd there"] = came
        during = max(during, descriptor_count(server.pid))
        cpu.join()
        for connection in crowd:
            connection.close()
        crowd = []
        if seat:
            seat.close()
            seat = None
        gone = time.monotonic()
        poll(60, lambda: descriptor_count(server.pid) == resting, 0.1)
        after = descriptor_count(server.pid)
        figures["the server's descriptors at rest / the crowd there / gone"] = \
            f"{resting} / {during} / {after} ({time.monotonic() - gone:.1f} s after)"
    finally:
        for connection in crowd:
            connection.close()
        if seat:
            seat.close()
        server.stop()
    return figures


def side_by_side(title, section, bin_folders, work):
    """The section's figures of each build, a column each."""
    columns = [section(folder, work) for folder in bin_folders]
    labels = list(columns[0])
    headers = ["this build"] + [f"against {folder}" for folder in bin_folders[1:]]
    width = max(len(label) for label in labels)
    widths = [max(len(header), *(len(column.get(label, "")) for label in labels)) for header, column in
              zip(headers, columns)]
    print(title)
    print(f"{'':{width}}  " + "  ".join(f"{header:{w}}" for header, w in zip(headers, widths)))
    for label in labels:
        print(f"{label:{width}}  " + "  ".join(f"{column.get(label, ''):{w}}" for column, w in zip(columns, widths)))


def ready_to_run(bin_folders):
    """Checks that each folder holds the programs this script runs, and readies this process: no
    machine inherited, and SIGTERM ending it through the finally blocks that end what it started."""
    for folder in bin_folders:
        for name in ("kabinet-monitor", "kabinet-web", "banner"):
            if not os.access(os.path.join(folder, name), os.X_OK):
                fail(f"no {name} in {folder}")
    os.environ.pop("KABINET_ADAPTER_FD", None)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("web_seats: stopped"))


def run_section(arguments):
    """BIN_FOLDER --seating|--door [--against OTHER_BIN_FOLDER]"""
    if len(arguments) not in (2, 4) or arguments[1] not in ("--seating", "--door") or \
            (len(arguments) == 4 and arguments[2] != "--against"):
        raise SystemExit(__doc__.split("\n\n")[1])
    bin_folders = [os.path.abspath(arguments[0])] + ([os.path.abspath(arguments[3])] if len(arguments) == 4 else [])
    ready_to_run(bin_folders)
    open_all_descriptors()
    work = tempfile.mkdtemp(prefix="web_seats.")
    try:
        if arguments[1] == "--seating":
            side_by_side(f"kabinet-web, banner in every seat, {os.cpu_count()} cores: seating", seating, bin_folders, work)
        else:
            side_by_side(f"kabinet-web, {CROWD} idle connections without the token, the server's soft limit "
                         f"{CROWD_SERVER_DESCRIPTORS} descriptors: the door", door, bin_folders, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


# --- The run ---------------------------------------------------------------------------------

def megabytes(kb):
    return f"{kb / 1024:.2f} MB"


def main():
    if len(sys.argv) > 2 and sys.argv[2].startswith("--"):
        return run_section(sys.argv[1:])
    if len(sys.argv) not in (2, 3):
        raise SystemExit(__doc__.split("\n\n")[1])
    bin_folder = os.path.abspath(sys.argv[1])
    seats = int(sys.argv[2]) if len(sys.argv) == 3 else 100
    ready_to_run([bin_folder])
    work = tempfile.mkdtemp(prefix="web_seats.")
    server = browser = None
    pages = []
    figures = []
    try:
        server = Server(bin_folder, max(seats + 1, TABS_AT_REST), work)  # room for the browser's tabs
        server.read_address()
        time.sleep(0.5)
        server_pids = processes_of([server.pid])
        server_before = sum(pss_kb(pid) for pid in server_pids)

        # SEATS pages at banner's prompt.
        for _ in range(seats):
            pages.append(Page(server))
        if not all(page.deflated for page in pages):
            print("note: the server did not take permessage-deflate", file=sys.stderr)
        if not poll(60, lambda: all(page.screen.seated and PROMPT in page.screen.row(0) for page in pages), 0.1):
            bad = [page for page in pages if not (page.screen.seated and PROMPT in page.screen.row(0))]
            fail(f"{len(bad)} pages show no prompt; one: {bad[0].screen.row(0)!r} {bad[0].error or ''} {bad[0].close_code}")
        if not poll(10, lambda: len(server.seat_groups()) == seats):
            fail("the server named fewer seats than it opened")
        poll(10, lambda: time.monotonic() - max(page.last_message for page in pages) > 1)
        time.sleep(1)
        groups = server.seat_groups()
        pids = processes_of([server.pid], groups)
        server.note()
        wire_before = sum(page.wire for page in pages)
        pings_before = sum(page.pings for page in pages)
        idle = Cpu(pids, SECONDS)
        idle_wire = (sum(page.wire for page in pages) - wire_before) / seats
        idle_pings = sum(page.pings for page in pages) - pings_before
        server_pids = pids - processes_of([], groups)
        server_after = sum(pss_kb(pid) for pid in server_pids)
        seats_pss = sum(pss_kb(pid) for pid in pids - server_pids)
        figures.append((f"{seats} seats at banner's prompt, every page seated and shown it (over {SECONDS} s):", "", ""))
        figures += idle.rows(server_pids, 3, "under 1 %")
        figures.append(("  memory a seat: its processes' PSS + the server's growth",
                        f"{megabytes((seats_pss + server_after - server_before) / seats)} "
                        f"({megabytes(seats_pss / seats)} + {megabytes((server_after - server_before) / seats)})", ""))
        figures.append(("  the server's PSS (kabinet-web and its watcher)",
                        f"{megabytes(server_after)} (before the seats {megabytes(server_before)})", ""))
        figures.append(("  bytes a page got on the wire", f"{idle_wire:.1f} B ({idle_pings} pings in all)",
                        "0 apart from pings"))

        # The marquee on every seat.
        for page in pages:
            page.type(MESSAGE_TEXT + "\r")
        if not poll(10, lambda: all(PROMPT not in page.screen.row(0) for page in pages)):
            fail("the marquee did not start on every seat")
        time.sleep(2)
        wire_before = [page.wire for page in pages]
        payload_before = [page.payload for page in pages]
        messages_before = [page.messages for page in pages]
        marquee = Cpu(pids, SECONDS)
        wire = sum(page.wire - before for page, before in zip(pages, wire_before)) / seats / SECONDS
        payload = sum(page.payload - before for page, before in zip(pages, payload_before)) / seats / SECONDS
        messages = sum(page.messages - before for page, before in zip(pages, messages_before)) / seats / SECONDS
        if any(page.error or page.close_code for page in pages):
            fail("a page lost its seat during the marquee")
        figures.append((f"banner's marquee on the {seats} seats (over {SECONDS} s):", "", ""))
        figures += marquee.rows(server_pids, 2)
        figures.append(("  a page's bytes on the wire (WebSocket frames, deflated)", f"{wire:.0f} B/s", ""))
        figures.append(("  a page's messages inflated", f"{payload:.0f} B/s", ""))
        figures.append(("  a page's messages", f"{messages:.1f} a second", "at most 70"))

        # The pages close as tabs do; their seats go.
        for page in pages:
            page.close()
        if not poll(10, lambda: all(ended(pid) for pid in groups)):
            fail("seats still running after their pages closed: " +
                 " ".join(str(pid) for pid in groups if not ended(pid)))

        # One tab of Chromium at banner's prompt.
        browser = Browser(work, 1280, 960)
        tab = browser.attach(browser.open_unattached(server.address))
        browser.close_tabs_but(tab.target)  # the blank one it starts with goes
        results = key_to_picture(tab)
        frame = [each["frame"] - each["down"] for each in results]
        message = [each["message"] - each["down"] for each in results]
        figures.append((f"key to picture in a Chromium tab, {len(results)} keys at banner's prompt:", "", ""))
        figures.append(("  keydown to the canvas's frame showing it, median / 95th",
                        f"{statistics.median(frame):.1f} / {percentile(frame, 0.95):.1f} ms", ""))
        figures.append(("  keydown to the page's message, median / 95th",
                        f"{statistics.median(message):.1f} / {percentile(message, 0.95):.1f} ms", ""))
        rest, kinds = tabs_at_rest(browser, server, TABS_AT_REST)
        figures.append((f"{TABS_AT_REST} tabs of one window of headless Chromium at banner's prompt, the last shown "
                        f"(over {SECONDS} s):", "", ""))
        figures += browser_rows(rest, kinds, "under 3 %")
        figures.append(("  the same with a bare blink of the cursor's rate shown over them:", "", ""))
        figures += [("  " + label, value, goal) for label, value, goal in browser_rows(*bare_blink_at_rest(browser))]
        browser.close_tabs_but(tab.target)
        rest, kinds = tabs_at_rest(browser, server, TABS_AT_REST, windows=True)
        figures.append((f"{TABS_AT_REST} tabs each in a window of its own, all shown (over {SECONDS} s):", "", ""))
        figures += browser_rows(rest, kinds)
        figures.append(("    of which the browser's main process",
                        f"{sum(rest.exact[pid] for pid, kind in kinds.items() if kind == 'browser'):.2f} %", ""))
    finally:
        for page in pages:
            try:
                page.close()
            except Exception:
                pass
        if browser:
            try:
                browser.quit()
            except Failure as failure:
                print(f"web_seats: {failure}", file=sys.stderr)
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)

    width = max(len(label) for label, _, _ in figures)
    value_width = max(len(value) for _, value, _ in figures)
    print(f"kabinet-web, banner in every seat, {os.cpu_count()} cores")
    print(f"{'':{width}}  {'measured':{value_width}}  goal")
    for label, value, goal in figures:
        print(f"{label:{width}}  {value:{value_width}}  {goal}".rstrip())


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        raise SystemExit(f"web_seats: {failure}")
