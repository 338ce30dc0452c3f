"""A server on another port of 127.0.0.1, as another account of the machine may run one, visited by
the session's browser after the desktop's page: neither its requests nor what its page can read and
try in the browser give it anything that opens the desktop, while the person's own tab goes on
working, across a reload; a tab without the token, or with another, gets nothing and says so.

    browser_view_other_port_test.py BROWSER_VIEW_SERVER
"""
import http.server
import json
import os
import re
import shutil
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_view_support import ViewServer, WebSocketClient, start_browser, wait_until  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else None
ICON = "0x0000123400000001/1"

# The other server's page: it reports what it can read, and what the desktop's WebSocket gives it
# for each value it could find.
COLLECTING_PAGE = """<!DOCTYPE html><html><body><script>
const desktop = %d;
const report = { cookie: document.cookie, referrer: document.referrer, local: { ...localStorage },
                 session: { ...sessionStorage }, history: history.length, socket: [] };
const ws = new WebSocket('ws://127.0.0.1:' + desktop + '/ws');
const done = () => fetch('/report', { method: 'POST', body: JSON.stringify(report) });
ws.onopen = () => ws.send(JSON.stringify({ token: document.cookie }));
ws.onmessage = ev => report.socket.push(String(ev.data));
ws.onclose = done;
</script></body></html>"""


class CollectingServer:
    """Records every request it gets, whole: the request line, the headers and the body."""

    def __init__(self, desktop_port):
        self.requests = []
        records = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                records.append(self.requestline + "\n" + str(self.headers))
                body = (COLLECTING_PAGE % desktop_port).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
                records.append(self.requestline + "\n" + str(self.headers) + body)
                self.send_response(204)
                self.end_headers()

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def report(self):
        posted = [r for r in self.requests if r.startswith("POST /report")]
        return json.loads(posted[0].split("\n\n", 1)[1]) if posted else None

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class OtherPortTest(unittest.TestCase):

    def setUp(self):
        self.server = ViewServer(PROGRAM)
        self.addCleanup(self.server.close)
        self.other = CollectingServer(self.server.port)
        self.addCleanup(self.other.close)
        profile = tempfile.mkdtemp(prefix="browser-view-profile-")
        self.addCleanup(shutil.rmtree, profile, True)
        self.driver = start_browser(profile)
        self.addCleanup(self.driver.quit)

    def assertTheTabWorks(self, clicks):
        icon = wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, '.trayicon[data-icon="%s"]' % ICON), "the icon")[0]
        wait_until(lambda: self.driver.execute_script("return arguments[0].naturalWidth", icon.find_element(By.TAG_NAME, "img")) == 32,
                   "the icon's image")
        icon.click()
        wait_until(lambda: len([a for a in self.server.actions() if a.get("action") == "icon.click"]) == clicks, "the icon's click")

    def test_another_port_gets_nothing_that_opens_the_desktop(self):
        driver = self.driver
        driver.get(self.server.url)
        self.assertTheTabWorks(1)
        person = driver.current_window_handle

        # The person opens the other server's page, in a tab of the same browser.
        driver.switch_to.new_window("tab")
        driver.get(self.other.url)
        report = wait_until(self.other.report, "the other page's report")
        driver.close()
        driver.switch_to.window(person)

        # What it collected, tried from a plain client, where any header can be forged: every cookie
        # it was sent and every value that looks like a token, with the desktop's own Origin.
        received = "\n".join(self.other.requests)
        cookies = set(re.findall(r"(?im)^cookie: *(.*)$", received)) | {""}
        values = set(re.findall(r"[0-9a-f]{32}", received)) | {report["cookie"]}
        for cookie in cookies:
            for value in values:
                with self.subTest(cookie=cookie, value=value):
                    ws = WebSocketClient(self.server.port, self.server.origin, value, {"Cookie": cookie} if cookie else {})
                    texts, _ = ws.end()
                    ws.close()
                    self.assertEqual(texts, [])
        self.assertNotIn(self.server.token, received)
        self.assertEqual(cookies, {""})
        self.assertNotIn("KWZ", received)
        self.assertEqual((report["cookie"], report["local"], report["session"], report["socket"]), ("", {}, {}, []))

        # The person's own tab, reloaded, still shows the session and takes what the person does.
        driver.refresh()
        self.assertEqual(driver.current_url, self.server.origin + "/")
        self.assertTheTabWorks(2)
        # And the address opened again in it, which changes only the fragment.
        driver.get(self.server.url)
        self.assertEqual(driver.current_url, self.server.origin + "/")
        self.assertTheTabWorks(3)

        # A tab without the token, or with another, shows nothing of the session and says why.
        for address, notice in [(self.server.origin + "/", "no key"), (self.server.origin + "/#token=" + "0" * 32, "not the session's")]:
            with self.subTest(address=address):
                driver.switch_to.new_window("tab")
                driver.get(address)
                wait_until(lambda: notice in driver.find_element(By.ID, "connection").text, "the notice " + notice)
                self.assertEqual(driver.find_elements(By.CSS_SELECTOR, ".trayicon, .window"), [])
                driver.close()
                driver.switch_to.window(person)


if __name__ == "__main__":
    unittest.main()
