"""Who gets what from the browser view: the page's own files anyone; without the token, with a wrong
token, through another host name, out of the resource folders or from another origin nothing of the
session; with the token shown on the WebSocket the same state and changes in every browser, and the
capabilities of the frames and images, which then work from the own page only. The connections that
have not shown the token are each given their time, and their number is capped.

    browser_view_access_test.py BROWSER_VIEW_SERVER
"""
import hashlib
import hmac
import json
import os
import socket
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_view_support import ANSWER_DEADLINE, TIME_FACTOR, ViewServer, WebSocketClient, get  # noqa: E402

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else None
SESSION_WORDS = [b"KWZ", b"eicar", b"icon/", b"0x00001234"]
PAGE_FILES = ["/", "/desktop.html", "/desktop.js", "/desktop.css", "/mark.svg"]
DIALOG_WINDOW = "0x0000123400000001"
# The fields of each action a browser may send, by kind, and what the refusal of another kind says.
BROWSER_ACTIONS = {
    "icon.click": {"icon": "text", "x": "whole", "y": "whole"},
    "icon.doubleclick": {"icon": "text", "x": "whole", "y": "whole"},
    "icon.rightclick": {"icon": "text", "x": "whole", "y": "whole"},
    "balloon.click": {"icon": "text"},
    "balloon.timeout": {"icon": "text"},
    "menu.choose": {"menu": "whole", "item": "whole"},
    "menu.dismiss": {"menu": "whole"},
    "box.answer": {"box": "whole", "button": "text"},
    "window.close": {"window": "window"},
    "window.activate": {"window": "window"},
    "dialog.event": {"window": "window", "node": "whole", "event": "text", "key": "whole", "shift": "flag",
                     "ctrl": "flag", "alt": "flag", "x": "whole", "y": "whole", "values": "list"},
    "dialog.ack": {"window": "window", "seq": "whole"},
    "dialog.echo": {"window": "window", "seq": "whole"},
    "chooser.show": {"chooser": "whole", "folder": "path", "filter": "whole"},
    "chooser.choose": {"chooser": "whole", "name": "path"},
    "chooser.cancel": {"chooser": "whole"},
}
# Per kind: a value of it, one of another kind, and what the refusal says the field must be.
FIELD_KINDS = {
    "text": ("no", 5, "a text of at most 256 characters"),
    "path": ("C:\\", 5, "a path of at most 1040 bytes"),
    "whole": (1, "1", "a whole number"),
    "window": (DIALOG_WINDOW, 5, "a window as 0x and 16 hex digits"),
    "flag": (True, 1, "true or false"),
    "list": ([], "x", "a list"),
}


class AccessTest(unittest.TestCase):
    def setUp(self):
        self.server = ViewServer(PROGRAM)
        self.addCleanup(self.server.close)

    def assertNothingOfTheSession(self, status, headers, body, expected=403):
        self.assertEqual(status, expected)
        self.assertNotIn("set-cookie", headers)
        for word in SESSION_WORDS:
            self.assertNotIn(word, body)

    def browser(self):
        """A WebSocket that showed the token, as the page opens it."""
        ws = WebSocketClient(self.server.port, self.server.origin, self.server.token)
        self.addCleanup(ws.close)
        self.assertEqual(ws.status, 101)
        return ws

    def dialog_capability(self):
        document = self.browser().receive_until(lambda m: m.get("type") == "dialog.document", "with the dialog's document")
        return document["frame"].split("/")[2]

    def icon_address(self):
        access = self.browser().receive_until(lambda m: m.get("type") == "access", "with the icons' address")
        self.assertRegex(access["icons"], "^/icon/[0-9a-f]{32}/$")
        return access["icons"] + "1"

    def test_the_token_file_is_the_url_and_only_the_account_reads_it(self):
        path = os.path.join(self.server.folder, "browser-url")
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        with open(path) as f:
            self.assertEqual(f.read().strip(), self.server.url)
        self.assertRegex(self.server.token, "^[0-9a-f]{32}$")

    def test_requests_without_the_token_get_nothing(self):
        for path, status in [("/icon/1", 403), ("/icon/%s/1" % ("0" * 32), 403), ("/icon/%s/1" % self.server.token, 403),
                             ("/frame/x/index.html", 403), ("/frame/%s/index.html" % self.server.token, 403),
                             ("/res/x/0/shield.png", 403), ("/ws", 404), ("/frame.js", 404), ("/actions.jsonl", 404)]:
            with self.subTest(path=path):
                self.assertNothingOfTheSession(*get(self.server.port, path), expected=status)

    def test_the_page_s_own_files_hold_nothing_of_the_session_and_set_no_cookie(self):
        for path in PAGE_FILES + ["/?token=" + self.server.token]:
            with self.subTest(path=path):
                status, headers, body = get(self.server.port, path)
                self.assertEqual(status, 200)
                self.assertNotIn("set-cookie", headers)
                self.assertNotIn(self.server.token.encode(), body)
                for word in SESSION_WORDS:
                    self.assertNotIn(word, body)
        status, headers, body = get(self.server.port, "/")
        self.assertIn(b"desktop.js", body)
        self.assertEqual(headers["content-security-policy"], "default-src 'self'; script-src 'self'; frame-ancestors 'self'")
        self.assertNotIn(b"<script>", body)

    def test_a_wrong_token_gets_nothing(self):
        for proof in [{"token": "0" * 32}, {"token": self.server.token[:-1]}, {"token": self.server.token + "0"},
                      {"token": self.server.token.upper()}, {"token": [self.server.token]}, {"token": ""},
                      {"key": self.server.token}, self.server.token, [self.server.token], None]:
            with self.subTest(proof=proof):
                ws = WebSocketClient(self.server.port, self.server.origin)
                self.assertEqual(ws.status, 101)
                ws.send(proof)
                self.assertEqual(ws.end(), ([], 1008))
                ws.close()

    def test_a_secret_wrong_in_one_character_opens_nothing(self):
        """Every place that compares a secret compares all of it: the token on the WebSocket, shown at
        once or after the page's challenge, the icons' key and a dialog's capability."""
        capability = self.dialog_capability()
        icon_key = self.icon_address().split("/")[2]

        def socket_answer(token, challenged):
            ws = WebSocketClient(self.server.port, self.server.origin)
            try:
                if challenged:
                    ws.send({"challenge": os.urandom(16).hex()})
                    self.assertEqual(ws.receive()["type"], "proof")
                ws.send({"token": token})
                return ws.receive()["type"]
            except ConnectionError as closed:
                return str(closed)
            finally:
                ws.close()

        def status(path):
            return lambda secret: get(self.server.port, path % secret)[0]

        refused_socket = "closed by the server, code 1008"
        places = [("the WebSocket's token", self.server.token, lambda token: socket_answer(token, False), "access", refused_socket),
                  ("the WebSocket's token after the page's challenge", self.server.token,
                   lambda token: socket_answer(token, True), "access", refused_socket),
                  ("the icons' key", icon_key, status("/icon/%s/1"), 200, 403),
                  ("a dialog frame's capability", capability, status("/frame/%s/index.html"), 200, 403),
                  ("a dialog resource's capability", capability, status("/res/%s/0/shield.png"), 200, 403)]
        for place, secret, answer, admitted, refused in places:
            with self.subTest(place=place):
                self.assertEqual(answer(secret), admitted)
                for at in (len(secret) - 1, 0):
                    wrong = secret[:at] + ("1" if secret[at] == "0" else "0") + secret[at + 1:]
                    self.assertEqual(answer(wrong), refused, "the secret wrong in its character %d" % at)

    def test_the_desktop_proves_it_holds_the_token_without_showing_it_and_then_wants_the_token(self):
        challenge = os.urandom(16).hex()
        expected = hmac.new(self.server.token.encode(), challenge.encode(), hashlib.sha256).hexdigest()
        # The proof, then the token: the session.
        ws = WebSocketClient(self.server.port, self.server.origin)
        self.addCleanup(ws.close)
        ws.send({"challenge": challenge})
        answer = ws.receive()
        self.assertEqual(answer, {"type": "proof", "proof": expected})
        self.assertNotIn(self.server.token, json.dumps(answer))
        ws.send({"token": self.server.token})
        self.assertEqual(ws.receive()["type"], "access")
        # A challenge is no way in: what follows it must be the token, and one challenge is all.
        for follow in [{"token": "0" * 32}, {"challenge": challenge}, {"token": expected}, {"proof": expected}]:
            with self.subTest(follow=follow):
                ws = WebSocketClient(self.server.port, self.server.origin)
                ws.send({"challenge": challenge})
                self.assertEqual(ws.receive(), {"type": "proof", "proof": expected})
                ws.send(follow)
                self.assertEqual(ws.end(), ([], 1008))
                ws.close()
        # A challenge of another form is a wrong token.
        for asked in [{"challenge": challenge.upper()}, {"challenge": challenge[:-1]}, {"challenge": 7},
                      {"challenge": challenge, "token": "0" * 32}]:
            with self.subTest(asked=asked):
                ws = WebSocketClient(self.server.port, self.server.origin)
                ws.send(asked)
                self.assertEqual(ws.end(), ([], 1008))
                ws.close()

    def test_a_websocket_that_shows_no_token_is_closed_within_seconds(self):
        ws = WebSocketClient(self.server.port, self.server.origin)
        self.addCleanup(ws.close)
        self.assertEqual(ws.status, 101)
        self.assertEqual(ws.end(timeout=60)[0], [])

    def test_another_host_name_gets_nothing_even_with_the_token(self):
        for host in ["localhost:%d" % self.server.port, "evil.example:%d" % self.server.port, "127.0.0.1"]:
            with self.subTest(host=host):
                self.assertNothingOfTheSession(*get(self.server.port, "/", host=host))
                ws = WebSocketClient(self.server.port, self.server.origin, self.server.token, host=host)
                self.assertEqual(ws.status, 403)
                self.assertNotIn(b"KWZ", ws.pending)
                ws.close()

    def test_every_response_keeps_no_copy_and_sends_no_referrer(self):
        for path in ["/", "/desktop.js", self.icon_address(), "/icon/1", "/nothing"]:
            with self.subTest(path=path):
                _, response, _ = get(self.server.port, path)
                self.assertEqual(response["cache-control"], "no-store")
                self.assertEqual(response["referrer-policy"], "no-referrer")

    def test_the_icons_come_by_their_capability(self):
        status, headers, body = get(self.server.port, self.icon_address())
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], "image/x-icon")
        self.assertEqual(body[:4], b"\0\0\1\0")
        self.assertNothingOfTheSession(*get(self.server.port, self.icon_address()[:-1] + "9"), expected=404)

    def test_the_capabilities_work_from_the_own_page_only(self):
        capability = self.dialog_capability()
        other_port = "http://127.0.0.1:%d" % (self.server.port + 1 if self.server.port < 65535 else 1024)
        foreign = [{"Origin": "http://evil.example"}, {"Origin": "null"}, {"Origin": other_port},
                   {"Sec-Fetch-Site": "same-site"}, {"Sec-Fetch-Site": "cross-site"},
                   {"Origin": other_port, "Sec-Fetch-Site": "same-site"}]
        own = [{}, {"Origin": self.server.origin}, {"Sec-Fetch-Site": "same-origin"}]
        # What the page asks for itself: the icons' images and the frames' documents.
        for path in [self.icon_address(), "/frame/%s/index.html" % capability]:
            for headers in foreign:
                with self.subTest(path=path, headers=headers):
                    self.assertNothingOfTheSession(*get(self.server.port, path, headers))
            for headers in own:
                with self.subTest(path=path, headers=headers):
                    self.assertEqual(get(self.server.port, path, headers)[0], 200)
        # What a frame asks for from inside its sandbox, whose origin is opaque ("null", cross-site).
        for path in ["/frame/%s/frame.js" % capability, "/frame/%s/res/0/shield.png" % capability, "/res/%s/0/shield.png" % capability]:
            for headers in [{"Origin": "http://evil.example"}, {"Origin": other_port}, {"Sec-Fetch-Site": "same-site"}]:
                with self.subTest(path=path, headers=headers):
                    self.assertEqual(get(self.server.port, path, headers)[0], 403)
            for headers in own + [{"Origin": "null", "Sec-Fetch-Site": "cross-site"}]:
                with self.subTest(path=path, headers=headers):
                    self.assertEqual(get(self.server.port, path, headers)[0], 200)
        # The WebSocket, with the token, from any other origin.
        for origin in ["http://evil.example", "null", other_port]:
            with self.subTest(origin=origin):
                ws = WebSocketClient(self.server.port, origin, self.server.token)
                self.assertEqual(ws.status, 403)
                ws.close()
        ws = WebSocketClient(self.server.port, self.server.origin, self.server.token, {"Sec-Fetch-Site": "same-site"})
        self.assertEqual(ws.status, 403)
        ws.close()

    def test_a_dialog_frame_has_its_sandbox_and_is_given_by_its_capability(self):
        capability = self.dialog_capability()
        self.assertRegex(capability, "^[0-9a-f]{32}$")
        status, headers, body = get(self.server.port, "/frame/%s/index.html" % capability)
        self.assertEqual(status, 200)
        policy = headers["content-security-policy"]
        for part in ["sandbox allow-scripts", "connect-src 'none'", "script-src 'self';"]:
            self.assertIn(part, policy)
        self.assertNotIn("allow-same-origin", policy)
        self.assertIn(b'<head data-vq-node="2"><script src="/frame/%s/frame.js"></script><base href="/frame/%s/res/0/">'
                      % (capability.encode(), capability.encode()), body)
        self.assertIn(b"url('/frame/%s/res/0/shield.png')" % capability.encode(), body)
        self.assertNotIn(b"/frame/-/", body)
        status, headers, script = get(self.server.port, "/frame/%s/frame.js" % capability)
        self.assertEqual(status, 200)
        self.assertIn(b'const vqContextMenus = ["control"];', script)
        self.assertNothingOfTheSession(*get(self.server.port, "/frame/%s/index.html" % ("0" * 32)))

    def test_resources_come_only_from_the_named_library_folder(self):
        capability = self.dialog_capability()
        with open(os.path.join(self.server.folder, "secret.txt"), "w") as f:
            f.write("KWZ secret")
        os.symlink(os.path.join(self.server.folder, "secret.txt"), os.path.join(self.server.library, "link.png"))
        # The host's addresses, under the frame, and the view's own for res:// URLs it rewrote.
        for base in ["/frame/%s/res/" % capability, "/res/%s/" % capability]:
            with self.subTest(base=base):
                self.assertOnlyTheLibrarysFiles(base)
        self.assertNothingOfTheSession(*get(self.server.port, "/res/%s/0/shield.png" % ("0" * 32)))
        self.assertNothingOfTheSession(*get(self.server.port, "/frame/%s/res/0/shield.png" % ("0" * 32)))

    def assertOnlyTheLibrarysFiles(self, base):
        status, headers, body = get(self.server.port, base + "0/shield.png")
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], "image/png")
        self.assertTrue(body.startswith(b"\x89PNG"))
        for path in ["0/../secret.txt", "0/..%2fsecret.txt", "0/%2e%2e/secret.txt", "0/%2E%2E%2Fsecret.txt",
                     "0/..%5csecret.txt", "0/sub\\..\\..\\secret.txt", "0/%2f" + self.server.folder.lstrip("/") + "/secret.txt",
                     "0//etc/passwd", "0/link.png", "0/./shield.png", "0/%2e/shield.png", "0/%252e%252e/secret.txt",
                     "1/shield.png", "00000/shield.png", "x/shield.png", "0/", "0/missing.png", "0/shield.png%00"]:
            with self.subTest(path=path):
                self.assertNothingOfTheSession(*get(self.server.port, base + path), expected=404)

    def test_a_websocket_needs_the_own_origin_and_the_token(self):
        for origin in ["http://evil.example", "null", "http://localhost:%d" % self.server.port, None]:
            with self.subTest(origin=origin):
                ws = WebSocketClient(self.server.port, origin, self.server.token)
                self.assertEqual(ws.status, 403)
                self.assertNotIn(b"KWZ", ws.pending)
                ws.close()
        ws = self.browser()
        self.assertEqual(ws.receive()["type"], "access")
        self.assertEqual(ws.receive()["state"]["icons"][0]["tooltip"], "KWZ Protection: protected")

    def test_every_browser_sees_the_same_state_and_changes(self):
        first, second = self.browser(), self.browser()
        self.assertEqual([first.receive(), first.receive()], [second.receive(), second.receive()])
        first.send({"action": "box.answer", "box": 7, "button": "no"})
        for ws in (first, second):
            state = ws.receive_until(lambda m: m.get("type") == "state", "with the new state")["state"]
            self.assertEqual(state["boxes"], [])
        result = first.receive_until(lambda m: m.get("type") == "result", "with the result")
        self.assertEqual(result["result"], {"ok": True})
        self.assertEqual(self.server.actions(), [{"action": "box.answer", "box": 7, "button": "no"}])

        # What the person enters in one browser's dialog shows in the others, and in later ones.
        typed = {"action": "dialog.event", "window": "0x0000123400000001", "node": 5, "event": "keyup",
                 "values": [{"node": 5, "value": "on", "checked": True}, {"node": "x", "value": "bad"}]}
        first.send(typed)
        values = second.receive_until(lambda m: m.get("type") == "dialog.values", "with the entered values")
        self.assertEqual(values["values"], [{"node": 5, "value": "on", "checked": True}])
        self.assertEqual(first.receive_until(lambda m: m.get("type") in ("result", "dialog.values"), "with the result")["type"], "result")
        first.send(typed)  # nothing changed: nothing passed on
        first.receive_until(lambda m: m.get("type") == "result", "with the second result")
        later = self.browser()
        later.receive_until(lambda m: m.get("type") == "dialog.values" and m["values"] == values["values"], "with the values, later")
        first.send(dict(typed, node=6, event="click"))  # the button: the host patches, the values stay
        following = second.receive_until(lambda m: m.get("type") in ("dialog.values", "dialog.patch"), "with the next dialog message")
        self.assertEqual((following["type"], following["seq"]), ("dialog.patch", 3))

    def test_only_the_browsers_actions_reach_the_session(self):
        ws = self.browser()
        for bad in [{"action": "session.change", "event": 7, "session": 1}, {"no": "action"}, [1, 2], "text"]:
            with self.subTest(action=bad):
                ws.send(bad)
                result = ws.receive_until(lambda m: m.get("type") == "result", "with the refusal")
                self.assertIn("error", result["result"])
        self.assertEqual(self.server.actions(), [])

    def test_a_field_of_another_kind_is_refused_before_the_session(self):
        ws = self.browser()
        for name, fields in BROWSER_ACTIONS.items():
            for field, kind in fields.items():
                with self.subTest(action=name, field=field):
                    action = {"action": name}
                    action.update({other: FIELD_KINDS[other_kind][0] for other, other_kind in fields.items()})
                    action[field] = FIELD_KINDS[kind][1]
                    ws.send(action)
                    result = ws.receive_until(lambda m: m.get("type") == "result", "with the refusal")
                    self.assertEqual(result, {"type": "result", "action": name,
                                              "result": {"error": '"%s" must be %s' % (field, FIELD_KINDS[kind][2])}})
        self.assertEqual(self.server.actions(), [])


def closed_within_deadline(connection):
    """Whether the server closes `connection` (a socket) within the answer deadline, whatever it
    sends first."""
    connection.settimeout(ANSWER_DEADLINE)
    try:
        while connection.recv(65536):
            pass
    except socket.timeout:
        return False
    except ConnectionResetError:
        pass
    return True


class PendingConnectionsTest(unittest.TestCase):
    """The connections that have not shown the token: each is closed once its time is up, and the
    oldest as soon as one beyond their cap comes."""

    def start(self, timeout_ms, open_file_limit=None):
        server = ViewServer(PROGRAM, "--pending-timeout-ms", str(timeout_ms), open_file_limit=open_file_limit)
        self.addCleanup(server.close)
        return server

    def idle(self, server):
        connection = socket.create_connection(("127.0.0.1", server.port), timeout=ANSWER_DEADLINE)
        self.addCleanup(connection.close)
        return connection

    def waiting_socket(self, server):
        ws = WebSocketClient(server.port, server.origin)
        self.addCleanup(ws.close)
        self.assertEqual(ws.status, 101)
        return ws

    def test_a_connection_that_shows_nothing_in_its_time_is_closed(self):
        # Long enough for a WebSocket's handshake on a busy machine, short enough not to wait on.
        server = self.start(500 * TIME_FACTOR)
        half_request = self.idle(server)
        half_request.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % server.port)
        challenged = self.waiting_socket(server)
        challenged.send({"challenge": os.urandom(16).hex()})
        cases = [("an HTTP connection that sends no request", self.idle(server)),
                 ("an HTTP connection that sends half its request", half_request),
                 ("a WebSocket that shows no token", self.waiting_socket(server).sock),
                 ("a WebSocket that shows no token after its challenge", challenged.sock)]
        for what, connection in cases:
            with self.subTest(what=what):
                self.assertTrue(closed_within_deadline(connection), "%s was kept for %d s" % (what, ANSWER_DEADLINE))

    def test_one_beyond_the_cap_closes_the_oldest_that_has_not_shown_the_token(self):
        # A view allowed 64 descriptors keeps 8 such connections; none of them is given up for its
        # time while the test lasts.
        cap = 8
        for what, oldest in [("an HTTP connection that sends no request", lambda server: self.idle(server)),
                             ("a WebSocket that shows no token", lambda server: self.waiting_socket(server).sock)]:
            with self.subTest(oldest=what):
                server = self.start(3600 * 1000, open_file_limit=64)
                browser = WebSocketClient(server.port, server.origin, server.token)
                self.addCleanup(browser.close)
                self.assertEqual(browser.receive()["type"], "access")
                first = oldest(server)
                newer = [self.idle(server) for _ in range(cap)]
                self.assertTrue(closed_within_deadline(first), "the oldest, %s, was kept for %d s" % (what, ANSWER_DEADLINE))
                # The newer ones, and the browser that showed the token, are still served.
                for connection in newer:
                    connection.sendall(b"GET /desktop.css HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % server.port)
                    self.assertEqual(connection.makefile("rb").readline(), b"HTTP/1.1 200 OK\r\n")
                browser.send({})
                self.assertIn("error", browser.receive_until(lambda m: m.get("type") == "result", "with the answer")["result"])


if __name__ == "__main__":
    unittest.main()
