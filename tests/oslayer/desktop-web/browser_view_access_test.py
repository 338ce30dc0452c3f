"""Who gets what from the browser view: without the token, with a wrong token, through another
host name, out of the resource folders or with a foreign Origin nothing of the session; with the
cookie the page and, over the WebSocket, the same state and changes in every browser.

    browser_view_access_test.py BROWSER_VIEW_SERVER
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_view_support import ViewServer, WebSocketClient, get, session_cookie  # noqa: E402

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else None
SESSION_WORDS = [b"KWZ", b"eicar", b"icon/", b"0x00001234"]


class AccessTest(unittest.TestCase):
    def setUp(self):
        self.server = ViewServer(PROGRAM)
        self.addCleanup(self.server.close)

    def assertNothingOfTheSession(self, status, headers, body, expected=403):
        self.assertEqual(status, expected)
        self.assertNotIn("set-cookie", headers)
        for word in SESSION_WORDS:
            self.assertNotIn(word, body)

    def dialog_capability(self, cookie):
        ws = WebSocketClient(self.server.port, cookie, "http://127.0.0.1:%d" % self.server.port)
        self.addCleanup(ws.close)
        document = ws.receive_until(lambda m: m.get("type") == "dialog.document", "with the dialog's document")
        return document["frame"].split("/")[2]

    def test_the_token_file_is_the_url_and_only_the_account_reads_it(self):
        path = os.path.join(self.server.folder, "browser-url")
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        with open(path) as f:
            self.assertEqual(f.read().strip(), self.server.url)
        self.assertRegex(self.server.token, "^[0-9a-f]{32}$")

    def test_requests_without_the_token_get_nothing(self):
        for path in ["/", "/desktop.js", "/desktop.css", "/icon/1", "/ws", "/frame/x/index.html", "/res/x/0/shield.png",
                     "/?token=", "/?token=" + "0" * 32, "/?token=" + self.server.token[:-1],
                     "/?token=" + self.server.token + "0"]:
            with self.subTest(path=path):
                self.assertNothingOfTheSession(*get(self.server.port, path))

    def test_a_wrong_cookie_gets_nothing(self):
        self.assertNothingOfTheSession(*get(self.server.port, "/", {"Cookie": "sid=" + "0" * 32}))

    def test_another_host_name_gets_nothing_even_with_the_token(self):
        for host in ["localhost:%d" % self.server.port, "evil.example:%d" % self.server.port, "127.0.0.1"]:
            with self.subTest(host=host):
                self.assertNothingOfTheSession(*get(self.server.port, "/?token=" + self.server.token, host=host))

    def test_the_token_sets_a_strict_cookie_and_the_page_has_its_policy(self):
        status, headers, _ = get(self.server.port, "/?token=" + self.server.token)
        self.assertEqual(status, 302)
        self.assertEqual(headers["location"], "/")
        cookie = headers["set-cookie"]
        self.assertIn("HttpOnly", cookie)
        self.assertIn("SameSite=Strict", cookie)
        self.assertIn("Path=/", cookie)
        status, headers, body = get(self.server.port, "/", {"Cookie": cookie.split(";")[0]})
        self.assertEqual(status, 200)
        self.assertIn(b"desktop.js", body)
        self.assertEqual(headers["content-security-policy"], "default-src 'self'; script-src 'self'; frame-ancestors 'self'")
        self.assertNotIn(b"<script>", body)

    def test_every_response_keeps_no_copy_and_sends_no_referrer(self):
        cookie = session_cookie(self.server)
        for path, headers in [("/", {"Cookie": cookie}), ("/desktop.js", {"Cookie": cookie}), ("/icon/1", {"Cookie": cookie}),
                              ("/", {}), ("/nothing", {"Cookie": cookie})]:
            with self.subTest(path=path, cookie=bool(headers)):
                _, response, _ = get(self.server.port, path, headers)
                self.assertEqual(response["cache-control"], "no-store")
                self.assertEqual(response["referrer-policy"], "no-referrer")

    def test_a_dialog_frame_has_its_sandbox_and_is_given_only_with_the_cookie(self):
        cookie = session_cookie(self.server)
        capability = self.dialog_capability(cookie)
        self.assertRegex(capability, "^[0-9a-f]{32}$")
        status, headers, body = get(self.server.port, "/frame/%s/index.html" % capability, {"Cookie": cookie})
        self.assertEqual(status, 200)
        policy = headers["content-security-policy"]
        for part in ["sandbox allow-scripts", "connect-src 'none'", "script-src 'self';"]:
            self.assertIn(part, policy)
        self.assertNotIn("allow-same-origin", policy)
        self.assertIn(b'<head data-vq-node="2"><script src="/frame/%s/frame.js"></script><base href="/frame/%s/res/0/">'
                      % (capability.encode(), capability.encode()), body)
        self.assertIn(b"url('/frame/%s/res/0/shield.png')" % capability.encode(), body)
        self.assertNotIn(b"/frame/-/", body)
        status, headers, script = get(self.server.port, "/frame/%s/frame.js" % capability)  # from inside the frame: no cookie
        self.assertEqual(status, 200)
        self.assertIn(b'const vqContextMenus = ["control"];', script)
        self.assertNothingOfTheSession(*get(self.server.port, "/frame/%s/index.html" % capability))
        self.assertNothingOfTheSession(*get(self.server.port, "/frame/%s/index.html" % ("0" * 32), {"Cookie": cookie}), expected=404)

    def test_resources_come_only_from_the_named_library_folder(self):
        cookie = session_cookie(self.server)
        capability = self.dialog_capability(cookie)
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
        status, headers, body = get(self.server.port, base + "0/shield.png")  # the frame's requests carry no cookie
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], "image/png")
        self.assertTrue(body.startswith(b"\x89PNG"))
        for path in ["0/../secret.txt", "0/..%2fsecret.txt", "0/%2e%2e/secret.txt", "0/%2E%2E%2Fsecret.txt",
                     "0/..%5csecret.txt", "0/sub\\..\\..\\secret.txt", "0/%2f" + self.server.folder.lstrip("/") + "/secret.txt",
                     "0//etc/passwd", "0/link.png", "0/./shield.png", "0/%2e/shield.png", "0/%252e%252e/secret.txt",
                     "1/shield.png", "00000/shield.png", "x/shield.png", "0/", "0/missing.png", "0/shield.png%00"]:
            with self.subTest(path=path):
                self.assertNothingOfTheSession(*get(self.server.port, base + path), expected=404)

    def test_a_websocket_needs_the_own_origin_and_the_cookie(self):
        cookie = session_cookie(self.server)
        own = "http://127.0.0.1:%d" % self.server.port
        for origin, with_cookie in [("http://evil.example", True), ("null", True), ("http://localhost:%d" % self.server.port, True),
                                    (None, True), (own, False)]:
            with self.subTest(origin=origin, cookie=with_cookie):
                ws = WebSocketClient(self.server.port, cookie if with_cookie else None, origin)
                self.assertEqual(ws.status, 403)
                self.assertNotIn(b"KWZ", ws.pending)
                ws.close()
        ws = WebSocketClient(self.server.port, cookie, own)
        self.assertEqual(ws.status, 101)
        self.assertEqual(ws.receive()["state"]["icons"][0]["tooltip"], "KWZ Protection: protected")
        ws.close()

    def test_every_browser_sees_the_same_state_and_changes(self):
        cookie = session_cookie(self.server)
        own = "http://127.0.0.1:%d" % self.server.port
        first, second = WebSocketClient(self.server.port, cookie, own), WebSocketClient(self.server.port, cookie, own)
        self.addCleanup(first.close)
        self.addCleanup(second.close)
        self.assertEqual(first.receive(), second.receive())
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
        later = WebSocketClient(self.server.port, cookie, own)
        self.addCleanup(later.close)
        later.receive_until(lambda m: m.get("type") == "dialog.values" and m["values"] == values["values"], "with the values, later")
        first.send(dict(typed, node=6, event="click"))  # the button: the host patches, the values stay
        following = second.receive_until(lambda m: m.get("type") in ("dialog.values", "dialog.patch"), "with the next dialog message")
        self.assertEqual((following["type"], following["seq"]), ("dialog.patch", 3))

    def test_only_the_browsers_actions_reach_the_session(self):
        cookie = session_cookie(self.server)
        ws = WebSocketClient(self.server.port, cookie, "http://127.0.0.1:%d" % self.server.port)
        self.addCleanup(ws.close)
        for bad in [{"action": "session.change", "event": 7, "session": 1}, {"no": "action"}, [1, 2], "text"]:
            with self.subTest(action=bad):
                ws.send(bad)
                result = ws.receive_until(lambda m: m.get("type") == "result", "with the refusal")
                self.assertIn("error", result["result"])
        self.assertEqual(self.server.actions(), [])


if __name__ == "__main__":
    unittest.main()
