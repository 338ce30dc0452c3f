"""A session's desktop that ends and starts again, seen in headless Chromium: the tab says that the
session has ended and shows nothing the session showed (windows, icons, tooltips, menus), and when a
desktop of the session starts again it takes the address the tab holds and the tab shows the
session's windows again. A desktop that is killed (no goodbye) ends the session in the tab too, once
nothing answers; an icon whose program ends takes its tooltip along. While no desktop listens,
another program that takes the port learns nothing of the tab's token, and the desktop that starts
then gets a new address.

    desktop_session_end_browser_test.py OSLAYER_MACHINE OSLAYER_DESKTOP DESKTOP_PEER SCREENSHOT_FOLDER
"""
import base64
import hashlib
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop-web"))
from browser_view_support import WebSocketClient, start_browser, wait_until  # noqa: E402
from desktop_peer_support import Peer, make_peer_machine  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

MACHINE_TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else None
DESKTOP = sys.argv.pop(1) if len(sys.argv) > 1 else None
PEER = sys.argv.pop(1) if len(sys.argv) > 1 else None
SCREENSHOTS = sys.argv.pop(1) if len(sys.argv) > 1 else tempfile.gettempdir()

ENDED = "The session has ended."
OTHER_KEY = "This tab's key is not the session's: open the address the desktop gives now."
# What the session shows, none of which may stay once it has ended.
SESSION_PARTS = (".window", ".task", ".trayicon", ".tooltip", ".menu", ".box", ".balloon")


def read(path):
    with open(path) as f:
        return f.read()


# A session the squatter makes up: a window that the person could take for the session's.
FORGED_WINDOW = "0x0000000000000bad"
FORGED_SESSION = [{"type": "access", "icons": "/icon/" + "0" * 32 + "/"},
                  {"type": "state", "state": {"windows": [{"id": FORGED_WINDOW, "title": "Sign in again", "visible": True,
                                                           "x": 10, "y": 10, "width": 300, "height": 200}]}}]


class Squatter:
    """Another program listening on the port while no desktop does: it speaks WebSocket, answers
    the page's challenge with a proof it cannot make (or, forging, with a session of its own and no
    proof), and keeps every message the page sends and how many connections the page closed."""

    def __init__(self, port, forging=False):
        self.answers = FORGED_SESSION if forging else [{"type": "proof", "proof": "0" * 64}]
        self.closes = 0
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(8)
        self.messages = []
        self.lock = threading.Lock()
        threading.Thread(target=self._serve, daemon=True).start()

    def received(self):
        with self.lock:
            return list(self.messages)

    def closed_by_the_tab(self):
        with self.lock:
            return self.closes

    def _serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._talk, args=(connection,), daemon=True).start()

    def _talk(self, connection):
        with connection:
            request = b""
            while b"\r\n\r\n" not in request:
                chunk = connection.recv(4096)
                if not chunk:
                    return
                request += chunk
            key = next((line.split(b":", 1)[1].strip() for line in request.split(b"\r\n")
                        if line.lower().startswith(b"sec-websocket-key:")), None)
            if key is None:
                connection.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                return
            accept = base64.b64encode(hashlib.sha1(key + b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest())
            connection.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
            stream = connection.makefile("rb")
            while True:
                head = stream.read(2)
                if len(head) < 2:
                    return
                opcode, length = head[0] & 0x0F, head[1] & 0x7F
                if length == 126:
                    length = struct.unpack(">H", stream.read(2))[0]
                elif length == 127:
                    length = struct.unpack(">Q", stream.read(8))[0]
                mask = stream.read(4)
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(stream.read(length)))
                if opcode == 8:
                    with self.lock:
                        self.closes += 1
                    connection.sendall(b"\x88\x00")
                    return
                text = payload.decode("utf-8", "replace")
                with self.lock:
                    self.messages.append(text)
                if '"challenge"' in text:
                    for answer in self.answers:
                        frame = json.dumps(answer).encode()
                        length = bytes([len(frame)]) if len(frame) < 126 else bytes([126]) + struct.pack(">H", len(frame))
                        connection.sendall(b"\x81" + length + frame)

    def close(self):
        # The shutdown wakes the accept that waits, so that the port is free once this returns.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()


class SessionEndInBrowserTest(unittest.TestCase):

    def setUp(self):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        self.machine = make_peer_machine(self, MACHINE_TOOL)
        self.session = os.path.join(self.machine, "sessions", "1")
        os.makedirs(self.session, exist_ok=True)
        self.address_file = os.path.join(self.session, "browser-url")
        self.desktop = None
        self.start_desktop()
        self.peer = Peer(PEER, self.machine)
        self.addCleanup(self.peer.close)
        self.frame = self.peer.line_starting_with("ready ").split()[1]
        profile = tempfile.mkdtemp(prefix="desktop-session-end-profile-")
        self.addCleanup(shutil.rmtree, profile, True)
        self.driver = start_browser(profile)
        self.addCleanup(self.driver.quit)

    def start_desktop(self):
        """The session's desktop in the foreground; its address once it has written it anew."""
        before = os.stat(self.address_file).st_ino if os.path.exists(self.address_file) else None
        self.desktop_log = os.path.join(self.session, "desktop-foreground.log")
        log = open(self.desktop_log, "ab")
        self.addCleanup(log.close)
        self.desktop = subprocess.Popen([DESKTOP, "--session", "1", self.machine], stdout=log, stderr=log)
        self.addCleanup(self.end_desktop, self.desktop, signal.SIGKILL)
        return wait_until(lambda: os.path.exists(self.address_file) and os.stat(self.address_file).st_ino != before
                          and read(self.address_file).strip(), "the desktop's address written anew", 60)

    def end_desktop(self, desktop, how):
        """Its exit status."""
        if desktop.poll() is None:
            desktop.send_signal(how)
        return desktop.wait(timeout=60)

    def shown(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def watcher(self, url):
        """A socket joined to the session beside the tab, to read how the desktop ends it."""
        port = int(url.split(":")[2].split("/")[0])
        ws = WebSocketClient(port, "http://127.0.0.1:%d" % port, url.split("#token=")[1])
        self.addCleanup(ws.close)
        self.assertEqual(ws.receive()["type"], "access")
        return ws

    def notice(self):
        found = self.shown("#connection:not([hidden])")
        return found[0].text if found else None

    def wait_for_notice(self, text, what):
        try:
            return wait_until(lambda: (self.notice() or "").startswith(text) and self.notice(), what, 60)
        except AssertionError:
            self.driver.save_screenshot(os.path.join(SCREENSHOTS, "machine-desktop-session-end-failed.png"))
            raise

    def session_shown_again(self):
        try:
            wait_until(lambda: self.shown('.window[data-window="%s"]' % self.frame) and self.notice() is None,
                       "the session's frame shown again and no notice", 60)
        except AssertionError:
            self.driver.save_screenshot(os.path.join(SCREENSHOTS, "machine-desktop-session-end-failed.png"))
            raise

    def test_the_tab_says_the_session_ended_and_shows_it_again_when_its_desktop_starts(self):
        driver = self.driver
        url = read(self.address_file).strip()
        driver.get(url)
        self.session_shown_again()
        # The session leaves an open menu and a tooltip under the pointer.
        icon = wait_until(lambda: self.shown('.trayicon[data-icon="%s/1"]' % self.frame), "the icon")[0]
        ActionChains(driver).context_click(icon).perform()
        wait_until(lambda: self.shown(".menu"), "the icon's menu")
        ActionChains(driver).move_to_element(self.shown("#taskbar #mark")[0]).move_to_element(icon).perform()
        self.assertEqual(wait_until(lambda: self.shown(".tooltip"), "the tooltip")[0].text, "Peer: protected")

        # The desktop says goodbye to its browsers before it ends.
        watcher = self.watcher(url)
        self.assertEqual(self.end_desktop(self.desktop, signal.SIGTERM), 0, read(self.desktop_log))
        self.assertEqual(watcher.end()[1], 1001)
        notice = self.wait_for_notice(ENDED, "the ended notice after the desktop's goodbye")
        self.assertIn("shows the session again when its desktop starts", notice)
        self.assertEqual({part: len(self.shown(part)) for part in SESSION_PARTS}, {part: 0 for part in SESSION_PARTS})
        driver.save_screenshot(os.path.join(SCREENSHOTS, "machine-desktop-ended.png"))

        # The session's desktop starts again at the address the tab holds; its program, still
        # running, shows its windows to it again, and the tab shows them.
        self.assertEqual(self.start_desktop(), url)
        self.session_shown_again()
        icon = wait_until(lambda: self.shown('.trayicon[data-icon="%s/1"]' % self.frame), "the icon again")[0]
        wait_until(lambda: driver.execute_script("return arguments[0].naturalWidth", icon.find_element(By.TAG_NAME, "img")) > 0,
                   "the icon's image from the new desktop")
        driver.save_screenshot(os.path.join(SCREENSHOTS, "machine-desktop-back.png"))

        # Its program still hears the person through the tab.
        icon.click()
        self.assertEqual(self.peer.line_starting_with("icon "), "icon click")

    def test_a_killed_desktop_ends_the_session_and_a_program_on_its_port_learns_nothing(self):
        driver = self.driver
        url = read(self.address_file).strip()
        port = int(url.split(":")[2].split("/")[0])
        token = url.split("#token=")[1]
        driver.get(url)
        self.session_shown_again()

        # A program that ends takes its icon along, and the icon's tooltip with it, though the
        # pointer never left the icon's place.
        icon = wait_until(lambda: self.shown('.trayicon[data-icon="%s/1"]' % self.frame), "the icon")[0]
        ActionChains(driver).move_to_element(icon).perform()
        wait_until(lambda: self.shown(".tooltip"), "the tooltip")
        self.peer.close()
        wait_until(lambda: not self.shown(".trayicon"), "the icon gone with its program")
        self.assertEqual(self.shown(".tooltip"), [])

        # No goodbye: the tab tries again, nothing answers, and the session has ended.
        watcher = self.watcher(url)
        self.end_desktop(self.desktop, signal.SIGKILL)
        self.assertIsNone(watcher.end()[1])
        self.wait_for_notice(ENDED, "the ended notice once nothing answers")
        self.assertEqual({part: len(self.shown(part)) for part in SESSION_PARTS}, {part: 0 for part in SESSION_PARTS})

        # Another program takes the port: the tab asks it to prove the token, it cannot, and the
        # tab never shows it the token.
        squatter = Squatter(port)
        self.addCleanup(squatter.close)
        self.wait_for_notice(OTHER_KEY, "the notice that what answers holds another key")
        messages = squatter.received()
        self.assertTrue(any(json.loads(m).get("challenge") for m in messages), messages)
        self.assertFalse([m for m in messages if token in m], "the tab showed its token to another program")

        # One that skips the proof and sends a session of its own: the tab leaves it at once and
        # shows nothing of it, and the person's clicks never reach it.
        squatter.close()
        forger = Squatter(port, forging=True)
        self.addCleanup(forger.close)
        wait_until(forger.closed_by_the_tab, "the tab leaving the forger", 60)
        self.assertEqual(self.shown('.window[data-window="%s"]' % FORGED_WINDOW), [])
        self.wait_for_notice(OTHER_KEY, "the notice that what answers holds another key, after the forger")
        messages = forger.received()
        self.assertTrue(messages and all(list(json.loads(m)) == ["challenge"] for m in messages), messages)

        # A desktop that starts while the port is taken gets a new address, with a new token.
        new_url = self.start_desktop()
        self.assertNotEqual(new_url.split("#token=")[0], url.split("#token=")[0])
        self.assertNotEqual(new_url.split("#token=")[1], token)


if __name__ == "__main__":
    unittest.main()
