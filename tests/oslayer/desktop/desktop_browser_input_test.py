"""What a browser sends to a real session's desktop over its WebSocket, from a page that does not
play by the rules: texts of every shape are refused with an answer and a line of the desktop's log
while the desktop goes on serving; hidden windows are not the person's to close or bring forward;
large input values, and those of an event the session refused, neither grow the desktop nor reach
another browser; the tests' hold on the balloons' clock is not a browser's to take.

    desktop_browser_input_test.py OSLAYER_MACHINE DESKTOP_PEER
"""
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop-web"))
from browser_view_support import WebSocketClient  # noqa: E402
from desktop_peer_support import machine_with_peer  # noqa: E402

MACHINE_TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else None
PEER = sys.argv.pop(1) if len(sys.argv) > 1 else None

REFUSED_LINE = "refused a browser's message"
MIB = 1024 * 1024
LARGE_VALUE = "x" * 900_000
LARGE_MESSAGES = 100
# What 2 x 100 refused messages of 900 KB may leave behind in the desktop: buffers a parse holds for
# a moment, and the allocator's slack; keeping them grew it by 177 MiB per hundred.
ALLOWED_GROWTH_MIB = 48


def desktop_pid(machine):
    """The pid of the desktop serving the machine's session 1, from its command line."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                arguments = f.read().split(b"\0")
        except OSError:
            continue
        if arguments and os.path.basename(arguments[0]) == b"oslayer-desktop" and os.fsencode(machine) in arguments:
            return int(entry)
    raise AssertionError("no desktop serves " + machine)


def peak_memory_mib(pid):
    """The process's peak resident size (VmHWM): it only grows, so it keeps what a moment held."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    raise AssertionError("no VmHWM for %d" % pid)


class DesktopBrowserInputTest(unittest.TestCase):

    def setUp(self):
        self.machine, self.peer, windows, url = machine_with_peer(self, MACHINE_TOOL, PEER)
        self.frame, self.dialog, self.hidden = windows[:3]
        self.port = int(url.split(":")[2].split("/")[0])
        self.token = url.split("token=")[1]
        self.pid = desktop_pid(self.machine)
        self.log = os.path.join(self.machine, "sessions", "1", "desktop.log")

    def connect(self):
        """A browser's connection and the messages it got before its first answer: the state and
        the dialogs' replay."""
        ws = WebSocketClient(self.port, "http://127.0.0.1:%d" % self.port, self.token)
        self.addCleanup(ws.close)
        self.assertEqual(ws.status, 101)
        ws.send_text("{}")
        received = []
        while True:
            message = ws.receive()
            if message.get("type") == "result":
                return ws, received
            received.append(message)

    def answer(self, ws, text, seen=None):
        """The result the desktop gave `text`; the messages that came before it go to `seen`."""
        ws.send_text(text)
        while True:
            message = ws.receive()
            if message.get("type") == "result":
                return message
            if seen is not None:
                seen.append(message)

    def refused_lines(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return [line for line in f if REFUSED_LINE in line]

    def state_of(self, received):
        return [m for m in received if m.get("type") == "state"][-1]["state"]

    def test_texts_of_any_shape_are_refused_and_the_desktop_goes_on_serving(self):
        ws, received = self.connect()
        icon = self.frame + "/1"
        self.assertIn(icon, [i["id"] for i in self.state_of(received)["icons"]])
        texts = [
            '{"action":5}', '{"action":null}', '{"action":[1]}', '{"action":{"a":1}}', '{"action":true}',
            "null", "[]", '"window.close"', "{not json", "", '{"action":"no.such"}',
            '{"action":"window.close","window":5}', '{"action":"window.close","window":{}}',
            '{"action":"window.activate"}', '{"action":"icon.click","icon":["x"]}',
            '{"action":"icon.click","icon":"%s","x":"1","y":2}' % icon,
            '{"action":"icon.click","icon":"%s","x":18446744073709551615,"y":2}' % icon,
            '{"action":"icon.click","icon":"%s","button":"left"}' % icon,
            '{"action":"box.answer","box":"1","button":"ok"}', '{"action":"menu.choose","menu":1.5,"item":1}',
            '{"action":"dialog.event","window":"%s","node":-1,"event":"click"}' % self.dialog,
            '{"action":"dialog.event","window":"%s","node":1,"event":"click","values":"x"}' % self.dialog,
            '{"action":"dialog.event","window":"%s","node":1,"event":"click","values":[5]}' % self.dialog,
            '{"action":"dialog.event","window":"%s","node":1,"event":"click","shift":1}' % self.dialog,
            '{"action":"dialog.ack","window":"%s","seq":null}' % self.dialog,
            '{"action":"session.change","event":7}',
        ]
        for text in texts:
            with self.subTest(text=text):
                answer = self.answer(ws, text)
                self.assertIn("error", answer["result"], answer)
                self.assertIsInstance(answer["action"], str)
        self.assertGreaterEqual(len(self.refused_lines()), len(texts), "a log line for each refused text")
        self.assertTrue(all(line.endswith("\n") and line.count("\n") == 1 for line in self.refused_lines()))

        # The same connection and a new one are served, the desktop is the one that took the texts,
        # and the peer gets the person's click.
        self.assertEqual(self.answer(ws, json.dumps({"action": "icon.click", "icon": icon}))["result"], {"ok": True})
        self.assertEqual(self.peer.line_starting_with("icon "), "icon click")
        _, received = self.connect()
        self.assertIn(self.frame, [w["id"] for w in self.state_of(received)["windows"]])
        self.assertEqual(desktop_pid(self.machine), self.pid)

    def test_the_balloons_clock_is_held_and_moved_by_the_session_s_tests_only(self):
        ws, _ = self.connect()
        for action in ({"action": "clock.hold"}, {"action": "clock.advance", "ms": 15000}):
            with self.subTest(action=action["action"]):
                self.assertEqual(self.answer(ws, json.dumps(action))["result"], {"error": "not an action of the browser"})
        # The desktop's own door still takes them, and the browser's hold did not happen.
        def act(action):
            run = subprocess.run([MACHINE_TOOL, "desktop", self.machine, "act", json.dumps(action)],
                                 capture_output=True, text=True)
            self.assertEqual(run.stderr, "")
            return json.loads(run.stdout)
        self.assertEqual(act({"action": "clock.advance", "ms": 1}), {"error": "the clock is not held"})
        self.assertEqual(act({"action": "clock.hold"}), {"ok": True})
        self.assertEqual(act({"action": "clock.advance", "ms": 1}), {"ok": True})

    def test_hidden_windows_are_refused_as_unknown(self):
        ws, received = self.connect()
        hidden = [w for w in self.state_of(received)["windows"] if w["id"] == self.hidden]
        self.assertEqual(len(hidden), 1, "the hidden frame is one of the session's windows")
        self.assertFalse(hidden[0]["visible"])
        seen = []
        for action in ({"action": "window.close", "window": self.hidden},
                       {"action": "window.activate", "window": self.hidden}):
            with self.subTest(action=action["action"]):
                answer = self.answer(ws, json.dumps(action), seen)
                self.assertEqual(answer["result"], {"error": "no window " + self.hidden})

        # A shown window is still the person's: the frame comes to the front and closes, and the
        # peer's first closed window is the frame, so no close of the hidden one went before it.
        self.assertEqual(self.answer(ws, json.dumps({"action": "window.activate", "window": self.frame}), seen)["result"],
                         {"ok": True})
        self.assertEqual(self.answer(ws, json.dumps({"action": "window.close", "window": self.frame}), seen)["result"],
                         {"ok": True})
        self.assertEqual(self.peer.line_starting_with("closed "), "closed " + self.frame)
        foregrounds = [m["state"]["foreground"] for m in seen if m.get("type") == "state"]
        self.assertIn(self.frame, foregrounds)
        self.assertNotIn(self.hidden, foregrounds)

    def test_large_values_neither_grow_the_desktop_nor_reach_a_later_browser(self):
        ws, _ = self.connect()
        before = peak_memory_mib(self.pid)
        # An event the dialog does not know, then one it knows with a value past the dialog's bound.
        for event in ("no-such-event", "focusin"):
            action = json.dumps({"action": "dialog.event", "window": self.dialog, "node": 1, "event": event,
                                 "values": [{"node": 2, "value": LARGE_VALUE}]})
            answers = [self.answer(ws, action)["result"] for _ in range(LARGE_MESSAGES)]
            growth = peak_memory_mib(self.pid) - before
            self.assertLess(growth, ALLOWED_GROWTH_MIB, "the desktop grew by %.1f MiB (%s)" % (growth, event))
            self.assertTrue(all("error" in answer for answer in answers), answers[0])

        # Values within the bound are kept, each input's latest only, for a browser that comes later.
        for typed in ("first", "second", "third"):
            action = {"action": "dialog.event", "window": self.dialog, "node": 1, "event": "focusin",
                      "values": [{"node": 2, "value": typed}]}
            self.assertEqual(self.answer(ws, json.dumps(action))["result"], {"ok": True})
        _, received = self.connect()
        kept = [v for m in received if m.get("type") == "dialog.values" for v in m["values"]]
        self.assertEqual(kept, [{"node": 2, "value": "third"}])

    def test_the_values_of_an_event_the_session_refuses_reach_no_other_browser(self):
        ws, _ = self.connect()
        other, _ = self.connect()
        focus = {"action": "dialog.event", "window": self.dialog, "node": 1, "event": "focusin"}
        for change, error in [({"event": "submit"}, "unknown event"), ({"node": -1}, "node is not an element number")]:
            with self.subTest(change=change):
                action = dict(focus, values=[{"node": 2, "value": "refused: %s" % error}], **change)
                self.assertEqual(self.answer(ws, json.dumps(action))["result"], {"error": error})
        taken = [{"node": 3, "value": "taken"}]
        self.assertEqual(self.answer(ws, json.dumps(dict(focus, values=taken)))["result"], {"ok": True})
        # The values the other browser gets first, and those a later one gets, are the taken ones.
        self.assertEqual(other.receive_until(lambda m: m.get("type") == "dialog.values", "with the values")["values"], taken)
        _, received = self.connect()
        self.assertEqual([v for m in received if m.get("type") == "dialog.values" for v in m["values"]], taken)


if __name__ == "__main__":
    unittest.main()
