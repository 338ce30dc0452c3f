"""A flood of idle connections to the browser view's port, more than the desktop has descriptors,
does not cut off the session: while it lasts, a program's request over the desktop's socket and a
browser that shows the token are served, and the desktop logs no failure again and again. Where the
descriptors do run out (the session's own programs hold them all), the desktop pauses instead of
trying again at once, logs the run of failures when it starts and ends, and serves again. The desktop
runs with a small open-file limit, soft and hard, so that the flood is larger than it.

    desktop_flood_test.py OSLAYER_MACHINE OSLAYER_DESKTOP
"""
import json
import os
import re
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop-web"))
from browser_view_support import WebSocketClient, wait_until  # noqa: E402

MACHINE_TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else None
DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else None

OPEN_FILE_LIMIT = 64
FLOOD = 4 * OPEN_FILE_LIMIT
# A program's request, and the browser's, however busy the machine; far less than the time the
# flood's connections could hold the desktop when nothing bounds them.
DEADLINE = 20


def read(path):
    with open(path) as f:
        return f.read()


class DesktopFloodTest(unittest.TestCase):

    def setUp(self):
        root = tempfile.mkdtemp(prefix="desktop-flood-")
        self.addCleanup(shutil.rmtree, root, True)
        self.machine = os.path.join(root, "m")
        created = subprocess.run([MACHINE_TOOL, "create", self.machine, "--windows", "5.1", "--arch", "x86"],
                                 capture_output=True, text=True)
        self.assertEqual(created.returncode, 0, created.stderr)
        self.addCleanup(subprocess.run, [MACHINE_TOOL, "stop", self.machine], capture_output=True)
        self.session = os.path.join(self.machine, "sessions", "1")
        os.makedirs(self.session, exist_ok=True)
        self.log = os.path.join(root, "desktop.log")

    def start_desktop(self, soft, hard):
        """The session's desktop in the foreground, started with these open-file limits."""
        with open(self.log, "wb") as log:
            self.desktop = subprocess.Popen([DESKTOP, "--session", "1", self.machine], stdout=log, stderr=log,
                                            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard)))
        self.addCleanup(self.desktop.wait)
        self.addCleanup(self.desktop.terminate)
        url_file = os.path.join(self.session, "browser-url")
        url = wait_until(lambda: os.path.exists(url_file) and read(url_file).strip(), "the desktop's address", 60)
        self.port = int(url.split(":")[2].split("/")[0])
        self.token = url.split("#token=")[1]

    def program_request(self):
        """The session's state, asked for over the desktop's socket as a program asks."""
        asked = subprocess.run([MACHINE_TOOL, "desktop", self.machine, "state"], capture_output=True, text=True,
                               timeout=DEADLINE)
        self.assertEqual(asked.returncode, 0, asked.stderr)
        return json.loads(asked.stdout)

    def open_file_limits(self):
        return re.search(r"Max open files +([0-9]+) +([0-9]+) ", read("/proc/%d/limits" % self.desktop.pid)).groups()

    def test_the_desktop_takes_the_hard_open_file_limit(self):
        self.start_desktop(OPEN_FILE_LIMIT, 4 * OPEN_FILE_LIMIT)
        self.assertEqual(self.open_file_limits(), (str(4 * OPEN_FILE_LIMIT),) * 2)

    def test_idle_connections_beyond_the_descriptors_do_not_cut_off_the_session(self):
        self.start_desktop(OPEN_FILE_LIMIT, OPEN_FILE_LIMIT)
        self.assertEqual(self.open_file_limits(), (str(OPEN_FILE_LIMIT),) * 2)
        self.assertIn("screen", self.program_request())

        flood = []
        self.addCleanup(lambda: [s.close() for s in flood])
        for _ in range(FLOOD):
            flood.append(socket.create_connection(("127.0.0.1", self.port), timeout=DEADLINE))

        try:
            state = self.program_request()
        except subprocess.TimeoutExpired:
            self.fail("the program's request was not answered within %ds of a flood of %d connections" % (DEADLINE, FLOOD))
        self.assertIn("screen", state)
        browser = WebSocketClient(self.port, "http://127.0.0.1:%d" % self.port, self.token)
        self.addCleanup(browser.close)
        browser.sock.settimeout(DEADLINE)
        self.assertEqual(browser.status, 101)
        self.assertEqual(browser.receive()["type"], "access")
        self.assertIn("screen", browser.receive()["state"])

        # A failure to accept, if any came, is logged once for its whole run: when it starts and when
        # it ends (at most one run of each acceptor, the browsers' and the programs', still going).
        lines = read(self.log).splitlines()
        failed = [line for line in lines if "accept failed" in line]
        again = [line for line in lines if "accepting again" in line]
        self.assertLessEqual(len(failed), len(again) + 2, lines[:10])
    @unittest.skipIf(os.environ.get("DESKTOP_SANITIZED", "OFF").upper() in ("ON", "1", "TRUE", "YES"),
                     "the sanitizers' own checks open descriptors, and fail where none is left")
    def test_descriptors_used_up_make_the_desktop_pause_and_log_the_run_once(self):
        self.start_desktop(OPEN_FILE_LIMIT, OPEN_FILE_LIMIT)
        # The session's own programs, connected and idle, take every descriptor the desktop has.
        programs = []
        self.addCleanup(lambda: [s.close() for s in programs])
        for _ in range(4 * OPEN_FILE_LIMIT):
            program = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            program.setblocking(False)
            if program.connect_ex(os.path.join(self.session, "desktop.sock")) == 0:
                programs.append(program)
            else:  # the desktop's backlog is full
                program.close()
        wait_until(lambda: "desktop socket: accept failed" in read(self.log), "the failure to accept in the log", 60)
        for program in programs:
            program.close()
        programs.clear()
        log = wait_until(lambda: "desktop socket: accepting again" in read(self.log) and read(self.log), "accepting again", 60)
        lines = [line for line in log.splitlines() if "desktop socket: accept" in line]
        # The run is logged once: its start, then its end, with no line between. The connections
        # still waiting in the backlog are accepted next and may use the descriptors up again: that
        # is a run of its own, logged after this one.
        first_run = lines[:next(i for i, line in enumerate(lines) if "accepting again" in line) + 1]
        self.assertEqual(len(first_run), 2, lines)
        self.assertIn("accept failed: Too many open files", lines[0])
        self.assertRegex(lines[1], r"accepting again after [1-9][0-9]* failed tries$")
        self.assertIn("screen", self.program_request())


if __name__ == "__main__":
    unittest.main()
