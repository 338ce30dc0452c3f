"""What the tests of a real session's desktop share: a throw-away machine with the desktop peer's
resource library, the peer program started in it (its output lines read as they come), and the
address at which the session's desktop shows itself to a browser."""
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop-web"))
from browser_view_support import TIME_FACTOR, ico_of, shield_png  # noqa: E402

LIBRARY = "drive_c/Program Files/Kwz/PeerPages.dll"
TEMPLATE = ('DIALOGEX 0, 0, 220, 110\nSTYLE WS_POPUP | WS_CAPTION | WS_SYSMENU\nCAPTION "Peer settings"\n'
            'FONT 8, "MS Shell Dlg"\n')
MENU = 'POPUP "Peer"\nBEGIN\n    MENUITEM "&Ask to apply", 201\n    MENUITEM "E&xit", 202\nEND\n'
PAGE = ('<html><head><title>Peer settings</title><style>body{font:13px sans-serif;margin:12px}'
        '#status{margin-top:10px;color:#245}</style></head><body>'
        '<p><label><input type="checkbox" id="agree"> Scan files when they are opened</label></p>'
        '<button id="apply">Apply</button><div id="status">Not applied yet.</div></body></html>')


class Peer:
    """The program's output lines, read as they come."""

    def __init__(self, program, machine):
        environment = dict(os.environ, OSLAYER_ROOT=machine, OSLAYER_SESSION="1")
        self.process = subprocess.Popen([program], env=environment, stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def line_starting_with(self, prefix, timeout=30.0):
        """The next output line starting with `prefix`; fails when none comes for `timeout` times
        the time factor, saying the line the peer wrote last."""
        timeout *= TIME_FACTOR
        last = None
        while True:
            try:
                line = self.lines.get(timeout=timeout)
            except queue.Empty:
                raise AssertionError("no line %r from the peer within %g s; last saw %r" % (prefix, timeout, last))
            if line.startswith(prefix):
                return line
            last = line

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def make_peer_machine(test, machine_tool):
    """Makes a machine for `test` (removed in its clean-up) with the peer's resource library: its
    folder."""
    folder = tempfile.mkdtemp(prefix="desktop-peer-")
    test.addCleanup(shutil.rmtree, folder, True)
    machine = folder + "/m"
    created = subprocess.run([machine_tool, "create", machine, "--windows", "5.1", "--arch", "x86"],
                             capture_output=True, text=True)
    test.assertEqual(created.returncode, 0, created.stderr)
    test.addCleanup(subprocess.run, [machine_tool, "stop", machine], capture_output=True)
    for name, data in (("dialogs/107.dialog", TEMPLATE.encode()), ("html/130.htm", PAGE.encode()),
                       ("menus/1.menu", MENU.encode()), ("icons/1.ico", ico_of(shield_png(32), 32))):
        path = os.path.join(machine, LIBRARY, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return machine


def machine_with_peer(test, machine_tool, peer_program):
    """Makes a machine for `test` (removed in its clean-up), starts the peer in it and opens its
    desktop: (machine folder, peer, the peer's ready line's windows, the desktop's address)."""
    machine = make_peer_machine(test, machine_tool)
    peer = Peer(peer_program, machine)
    test.addCleanup(peer.close)
    windows = peer.line_starting_with("ready ").split()[1:]
    shown = subprocess.run([machine_tool, "desktop", machine], capture_output=True, text=True)
    test.assertEqual(shown.returncode, 0, shown.stderr)
    return machine, peer, windows, shown.stdout.strip()
