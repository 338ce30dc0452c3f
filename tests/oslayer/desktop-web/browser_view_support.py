"""What the browser view's tests share: the scripted server as a process in a throw-away folder,
its library folder and icon, plain HTTP and WebSocket clients, and waits with deadlines."""
import base64
import http.client
import json
import os
import resource
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

# Headless Chromium as every browser test and the demo's person start it (slowed on demand).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
from headless_browser import start_browser  # noqa: E402,F401  (the browser tests take it from here)


# ctest gives the build's time factor (tests/support/TimeFactor.h): the deadlines grow with it.
TIME_FACTOR = int(os.environ.get("KWZ_TEST_TIME_FACTOR", "1"))
# How long one answer of a server may take, connecting included; the sanitizer builds' servers on
# a busy machine are slow, so it grows with the factor too.
ANSWER_DEADLINE = 10 * TIME_FACTOR


def wait_until(condition, what, timeout=20.0):
    """Polls `condition` until it gives a true value, which it returns; fails after `timeout` times
    the time factor, saying what `condition` gave last."""
    scaled = timeout * TIME_FACTOR
    deadline = time.monotonic() + scaled
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %g s waiting for %s; last saw %r" % (scaled, what, value))
        time.sleep(0.02)


def shield_png(size):
    """A small blue shield with a white tick: the test program's icon and the dialog's image."""
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            u, v = (x + 0.5) / size, (y + 0.5) / size
            half = 0.42 if v < 0.55 else 0.42 * max(0.0, 1 - (v - 0.55) / 0.4)
            inside = 0.06 < v < 0.95 and abs(u - 0.5) < half
            on_tick = (0.28 < u < 0.45 and abs((v - 0.5) - (u - 0.28)) < 0.07) or \
                      (0.42 < u < 0.74 and abs((v - 0.67) + (u - 0.45)) < 0.07)
            if not inside:
                row += bytes([0, 0, 0, 0])
            elif on_tick:
                row += bytes([255, 255, 255, 255])
            else:
                row += bytes([31, 58, 95, 255])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b"")


def ico_of(png, size):
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(png), 22) + png


class ViewServer:
    """The scripted browser view (tests/peers/BrowserViewServer) in a folder of its own; with
    `open_file_limit`, started with that many descriptors (soft and hard)."""

    def __init__(self, program, *options, open_file_limit=None):
        self.folder = tempfile.mkdtemp(prefix="browser-view-")
        self.library = os.path.join(self.folder, "PanelSkin")
        os.mkdir(self.library)
        with open(os.path.join(self.library, "shield.png"), "wb") as f:
            f.write(shield_png(24))
        self.icon = os.path.join(self.folder, "icon.ico")
        with open(self.icon, "wb") as f:
            f.write(ico_of(shield_png(32), 32))
        limit = None if open_file_limit is None else lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (open_file_limit,) * 2)
        self.process = subprocess.Popen([program, self.folder, self.library, self.icon, *options], stdout=subprocess.PIPE, text=True,
                                        preexec_fn=limit)
        self.url = self.process.stdout.readline().strip()
        assert self.url.startswith("http://127.0.0.1:"), "the server printed no URL"
        self.port = int(self.url.split(":")[2].split("/")[0])
        self.origin = "http://127.0.0.1:%d" % self.port
        self.token = self.url.split("#token=")[1]

    def actions(self):
        path = os.path.join(self.folder, "actions.jsonl")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]

    def wait_for_action(self, wanted, what):
        """The first recorded action that has every field of `wanted`."""
        return wait_until(lambda: next((a for a in self.actions() if all(a.get(k) == v for k, v in wanted.items())), None), what)

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=ANSWER_DEADLINE)
        self.process.stdout.close()
        subprocess.run(["rm", "-rf", self.folder], check=False)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def get(port, path, headers=None, host=None):
    """(status, headers as a dict with lower-case names, body) of a GET."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=ANSWER_DEADLINE)
    all_headers = {"Host": host or "127.0.0.1:%d" % port}
    all_headers.update(headers or {})
    connection.putrequest("GET", path, skip_host=True, skip_accept_encoding=True)
    for name, value in all_headers.items():
        connection.putheader(name, value)
    connection.endheaders()
    response = connection.getresponse()
    body = response.read()
    result = (response.status, {k.lower(): v for k, v in response.getheaders()}, body)
    connection.close()
    return result


def masked(payload, mask):
    """The payload XORed with the 4-byte mask, as one big number (quick for large frames)."""
    repeated = (mask * (len(payload) // 4 + 1))[:len(payload)]
    return (int.from_bytes(payload, "little") ^ int.from_bytes(repeated, "little")).to_bytes(len(payload), "little")


class WebSocketClient:
    """A minimal WebSocket client (text frames, as the page uses them). With `token` it shows it in its
    first message, as the page does; `headers` are added to the handshake's."""

    def __init__(self, port, origin=None, token=None, headers=None, host=None):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=ANSWER_DEADLINE)
        key = base64.b64encode(os.urandom(16)).decode()
        lines = ["GET /ws HTTP/1.1", "Host: " + (host or "127.0.0.1:%d" % port), "Upgrade: websocket",
                 "Connection: Upgrade", "Sec-WebSocket-Key: " + key, "Sec-WebSocket-Version: 13"]
        if origin:
            lines.append("Origin: " + origin)
        lines += ["%s: %s" % item for item in (headers or {}).items()]
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        response = b""
        while b"\r\n\r\n" not in response:
            data = self.sock.recv(4096)
            if not data:
                break
            response += data
        head, _, self.pending = response.partition(b"\r\n\r\n")
        self.status = int(head.split(b" ")[1]) if head else 0
        if token is not None and self.status == 101:
            self.send({"token": token})

    def _read(self, count):
        while len(self.pending) < count:
            data = self.sock.recv(65536)
            if not data:
                raise ConnectionError("closed")
            self.pending += data
        out, self.pending = self.pending[:count], self.pending[count:]
        return out

    def _frame(self):
        first, second = self._read(2)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack(">H", self._read(2))[0]
        elif length == 127:
            length = struct.unpack(">Q", self._read(8))[0]
        return first & 0x0F, self._read(length)

    def receive(self):
        while True:
            kind, payload = self._frame()
            if kind == 1:
                return json.loads(payload)
            if kind == 8:
                raise ConnectionError("closed by the server, code %d" % self.close_code(payload))

    @staticmethod
    def close_code(payload):
        return struct.unpack(">H", payload[:2])[0] if len(payload) >= 2 else 1005

    def end(self, timeout=60):
        """How the server ends the connection: (the text messages it sent first, the close frame's
        code, or None when it just closed the connection). Fails when it keeps it for `timeout`
        times the time factor."""
        timeout *= TIME_FACTOR
        self.sock.settimeout(timeout)
        texts = []
        while True:
            try:
                kind, payload = self._frame()
            except socket.timeout:
                raise AssertionError("the server kept the connection for %ds, after %r" % (timeout, texts))
            except (ConnectionError, OSError):
                return texts, None
            if kind == 1:
                texts.append(json.loads(payload))
            elif kind == 8:
                return texts, self.close_code(payload)

    def receive_until(self, predicate, what):
        scaled = 20 * TIME_FACTOR
        deadline = time.monotonic() + scaled
        last = None
        while time.monotonic() < deadline:
            message = self.receive()
            if predicate(message):
                return message
            last = message
        raise AssertionError("no message %s within %g s; last saw %r" % (what, scaled, last))

    def send(self, value):
        self.send_text(json.dumps(value))

    def send_text(self, text):
        """One text frame of any length, masked as a browser's are."""
        payload = text.encode()
        mask = os.urandom(4)
        header = bytes([0x81])
        if len(payload) < 126:
            header += bytes([0x80 | len(payload)])
        elif len(payload) < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", len(payload))
        self.sock.sendall(header + mask + masked(payload, mask))

    def close(self):
        self.sock.close()
