"""What the web monitor's test and its benchmark share: processes as /proc tells them (their groups,
descriptors, sockets, CPU and memory), and a headless Chromium driven through its DevTools protocol.

A script imports it with this folder on its path (tests/web_test.py, bench/web_seats.py). Every
process started through start() is known by its pid, gets SIGTERM from the kernel when the script
ends however it ends, and is ended by end() or end_all(). A check that does not hold raises
Failure, which the script reports as it reports its own.
"""
import ctypes
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import traceback

import websocket

CHROMIUM = '/usr/bin/chromium'


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


def poll(seconds, condition, step=0.05):
    """The condition's first true value within the time, polled every step; else None."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value or None
        time.sleep(step)


def wait_until(seconds, condition, what):
    """The condition's first true value; fails saying what did not come (what may be a function that
    tells it as it is then)."""
    value = poll(seconds, condition)
    if not value:
        fail(f'{what() if callable(what) else what}: not within {seconds} s')
    return value


# ---- Processes started here ----

started = {}  # every process started here and not yet ended: whether it leads a process group of its own


def end_with_this_process():
    """In a child: SIGTERM when the script that started it ends, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def start(command, own_group=False, **options):
    process = subprocess.Popen(command, preexec_fn=end_with_this_process, start_new_session=own_group, **options)
    started[process] = own_group
    return process


def end(process, seconds=10):
    """Asks the process to end, then kills it, and what is left of its process group when it led one."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    if started.pop(process, False):
        kill_group(process.pid)


def end_all():
    for process in reversed(list(started)):
        end(process)


def run_checks(prefix, checks):
    """Runs checks(folder), folder a temporary one of its own: status 0, or 1 with the failure
    printed. Every process started is ended, and the folder removed, however it ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    try:
        checks(folder)
        return 0
    except Failure as failure:
        print(f'FAIL: {failure}', flush=True)
        return 1
    except Exception:
        print(f'FAIL: {traceback.format_exc()}', flush=True)
        return 1
    finally:
        end_all()
        shutil.rmtree(folder, ignore_errors=True)


def kill(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def kill_group(group):
    kill(group_members(group))


# ---- Processes, from /proc ----

def stat_fields(pid):
    """The fields of /proc/PID/stat after the command's name (the state first), or None once gone."""
    try:
        with open(f'/proc/{pid}/stat') as file:
            text = file.read()
    except OSError:
        return None
    return text[text.rindex(')') + 2:].split()


def process_stat(pid):
    """(state, parent, process group) of a process, or None when it is gone."""
    fields = stat_fields(pid)
    return (fields[0], int(fields[1]), int(fields[2])) if fields else None


def ended(pid):
    """Gone, or a zombie (process 1 of a container may not reap orphans)."""
    stat = process_stat(pid)
    return stat is None or stat[0] == 'Z'


def all_processes():
    """pid: (parent, process group) of every process running now, zombies left out."""
    table = {}
    for name in os.listdir('/proc'):
        if name.isdigit():
            stat = process_stat(int(name))
            if stat and stat[0] != 'Z':
                table[int(name)] = stat[1:]
    return table


def processes_of(roots, groups=()):
    """The processes given, those they started and their descendants, and every member of the
    process groups, as one reading of /proc."""
    table = all_processes()
    children = {}
    for pid, (parent, _) in table.items():
        children.setdefault(parent, []).append(pid)
    found, look = set(), list(roots)
    while look:
        pid = look.pop()
        if pid in found or pid not in table:
            continue
        found.add(pid)
        look.extend(children.get(pid, []))
    found.update(pid for pid, (_, group) in table.items() if group in groups)
    return found


def group_members(group):
    return [pid for pid, (_, its_group) in all_processes().items() if its_group == group]


def descendants(pid):
    return sorted(processes_of([pid]) - {pid})


def program_of(pid):
    try:
        return os.path.basename(os.readlink(f'/proc/{pid}/exe'))
    except OSError:
        return None


def processes_naming(text):
    """The processes whose command line has the text."""
    found = []
    for pid in all_processes():
        try:
            with open(f'/proc/{pid}/cmdline', 'rb') as file:
                if text.encode() in file.read():
                    found.append(pid)
        except OSError:
            pass
    return found


def descriptors(pid):
    """Each descriptor of the process: {fd: (identity, link)}. The identity is its inode's, and an
    eventfd's own number besides, every eventfd sharing one inode."""
    found = {}
    try:
        names = os.listdir(f'/proc/{pid}/fd')
    except OSError:
        return found
    for name in names:
        path = f'/proc/{pid}/fd/{name}'
        try:
            status, link = os.stat(path), os.readlink(path)
            with open(f'/proc/{pid}/fdinfo/{name}') as info:
                own = re.search(r'^eventfd-id:\s*(\d+)', info.read(), re.M)
        except OSError:
            continue
        found[int(name)] = ((status.st_dev, status.st_ino, own and own[1]), link)
    return found


def descriptor_count(pid):
    try:
        return len(os.listdir(f'/proc/{pid}/fd'))
    except OSError:
        return 0


def listening_socket(port):
    """The link of the socket listening on the loopback port ("socket:[INODE]"), or None."""
    for table in ('/proc/net/tcp', '/proc/net/tcp6'):
        with open(table) as file:
            for row in file.read().split('\n')[1:]:
                fields = row.split()
                if len(fields) > 9 and fields[3] == '0A' and int(fields[1].split(':')[1], 16) == port:
                    return f'socket:[{fields[9]}]'
    return None


def holders(link):
    """The processes with a descriptor of the link (a socket's "socket:[INODE]")."""
    found = []
    for pid in all_processes():
        try:
            names = os.listdir(f'/proc/{pid}/fd')
        except OSError:
            continue
        for name in names:
            try:
                if os.readlink(f'/proc/{pid}/fd/{name}') == link:
                    found.append(pid)
                    break
            except OSError:
                pass
    return found


def open_all_descriptors():
    """This script's own soft limit of descriptors raised to the hard one, which it returns: it
    holds a connection for every seat or visitor it plays."""
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    return hard


def cpu_ns(pid):
    """Nanoseconds the process's threads have run, the scheduler's own count."""
    total = 0
    try:
        for task in os.listdir(f'/proc/{pid}/task'):
            with open(f'/proc/{pid}/task/{task}/schedstat') as schedstat:
                total += int(schedstat.read().split()[0])
    except OSError:
        pass
    return total


TICK = os.sysconf('SC_CLK_TCK')


def cpu_ticks(pid):
    """utime + stime of /proc/PID/stat, in seconds (all threads, a tick's grain)."""
    fields = stat_fields(pid)
    return (int(fields[11]) + int(fields[12])) / TICK if fields else 0.0


def pss_kb(pid):
    try:
        with open(f'/proc/{pid}/smaps_rollup') as rollup:
            for line in rollup:
                if line.startswith('Pss:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


# ---- The browser ----

class Tab:
    """A tab of the browser, driven through a DevTools session of its own."""

    def __init__(self, browser, target, session):
        self.browser, self.target, self.session = browser, target, session

    def call(self, method, **params):
        return self.browser.call(method, self.session, **params)

    def eval(self, expression):
        """The expression's value in the page, a promise's awaited."""
        result = self.call('Runtime.evaluate', expression=expression, returnByValue=True, awaitPromise=True)
        if 'exceptionDetails' in result:
            fail(f'the page could not evaluate {expression}: {result["exceptionDetails"].get("text")}')
        return result['result'].get('value')

    def front(self):
        self.call('Page.bringToFront')

    def key(self, key, code, text=None, modifiers=0, virtual_key=0):
        """A press and release of the key at its place (code), typing the text when it has one."""
        down = dict(type='keyDown' if text else 'rawKeyDown', key=key, code=code, modifiers=modifiers,
                    windowsVirtualKeyCode=virtual_key)
        if text:
            down['text'] = text
        self.call('Input.dispatchKeyEvent', **down)
        self.call('Input.dispatchKeyEvent', type='keyUp', key=key, code=code, modifiers=modifiers,
                  windowsVirtualKeyCode=virtual_key)

    def close(self):
        self.browser.call('Target.closeTarget', targetId=self.target)


class Browser:
    """Headless Chromium in a process group of its own, its window WIDTH x HEIGHT, its profile a
    folder made in FOLDER, its DevTools reached through the port it writes there. Its crash
    reporter's database goes in the profile too (by XDG_CONFIG_HOME), so that every process of the
    browser, the crash handlers that leave its process group included, names the profile. Its tabs
    are of tab_class, which a script may extend."""

    tab_class = Tab

    def __init__(self, folder, width, height):
        self.profile = tempfile.mkdtemp(dir=folder)
        self.width, self.height = width, height
        self.process = start([CHROMIUM, '--headless=new', '--no-sandbox', '--disable-gpu', '--remote-debugging-port=0',
                              f'--user-data-dir={self.profile}', '--ignore-certificate-errors', '--no-first-run',
                              '--no-default-browser-check', '--disable-background-networking',
                              '--disable-component-update', '--disable-sync', '--disable-default-apps',
                              '--disable-extensions', '--no-pings', '--disable-domain-reliability',
                              '--disable-client-side-phishing-detection', '--safebrowsing-disable-auto-update',
                              '--disable-features=Translate,MediaRouter,OptimizationHints', '--mute-audio',
                              f'--window-size={width},{height}', 'about:blank'],
                             own_group=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, env=dict(os.environ, XDG_CONFIG_HOME=self.profile))
        port_file = os.path.join(self.profile, 'DevToolsActivePort')

        def written():
            try:
                with open(port_file) as file:
                    lines = file.read().split()
                return lines if len(lines) >= 2 else None
            except FileNotFoundError:
                return None
        port, path = wait_until(30, written, 'Chromium did not write its DevToolsActivePort')[:2]
        self.socket = websocket.create_connection(f'ws://127.0.0.1:{port}{path}', suppress_origin=True, timeout=60)
        self.next_id = 0

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params}
        if session:
            message['sessionId'] = session
        self.socket.send(json.dumps(message))
        while True:
            answer = json.loads(self.socket.recv())
            if answer.get('id') == self.next_id:
                if 'error' in answer:
                    fail(f'DevTools {method}: {answer["error"].get("message")}')
                return answer['result']

    def processes(self):
        """Every process of this browser running now."""
        return processes_naming(self.profile)

    def quit(self):
        """The browser ended; a process of it that outlives it by 10 s is killed, and fails."""
        end(self.process)
        if poll(10, lambda: not self.processes()):
            return
        left = self.processes()
        kill(left)
        fail(f'processes {left} of the browser outlive it')

    def attach(self, target):
        """The tab of the target, driven through a session of its own."""
        return self.tab_class(self, target, self.call('Target.attachToTarget', targetId=target, flatten=True)['sessionId'])

    def open(self, url, languages=None):
        """A tab at the url, at the window's size and focused whether shown or not, as a visitor's
        page is; with languages (an Accept-Language), a browser of those languages."""
        tab = self.attach(self.call('Target.createTarget', url='about:blank')['targetId'])
        if languages:
            tab.call('Emulation.setUserAgentOverride', userAgent=self.call('Browser.getVersion')['userAgent'],
                     acceptLanguage=languages)
        tab.call('Emulation.setDeviceMetricsOverride', width=self.width, height=self.height, deviceScaleFactor=1,
                 mobile=False)
        tab.call('Emulation.setFocusEmulationEnabled', enabled=True)
        tab.call('Page.navigate', url=url)
        return tab

    def open_unattached(self, url, window=False):
        """One more tab, no session kept on it: in the window of the others, as a visitor opens them
        (the last one opened is shown, the others are hidden behind it), or in a window of its own,
        shown. Its target's id."""
        return self.call('Target.createTarget', url=url, newWindow=window)['targetId']

    def tabs(self):
        """The target ids of the browser's tabs."""
        return [target['targetId'] for target in self.call('Target.getTargets')['targetInfos']
                if target['type'] == 'page']

    def evaluate_in(self, target, expression):
        """An expression's value in a tab, through a session opened for it and closed after."""
        session = self.call('Target.attachToTarget', targetId=target, flatten=True)['sessionId']
        try:
            result = self.call('Runtime.evaluate', session, expression=expression, returnByValue=True)
        finally:
            self.call('Target.detachFromTarget', sessionId=session)
        return result['result'].get('value')

    def close_tabs_but(self, kept):
        for target in self.tabs():
            if target != kept:
                self.call('Target.closeTarget', targetId=target)
        wait_until(10, lambda: self.tabs() == [kept], 'Chromium did not close its tabs')
