"""How long a dialog's change takes to be applied in the browser's frame and acknowledged, beside
an empty message that the frame echoes back through the page, in headless Chromium: the scripted
session sends 1000 of each, taking turns, each after the previous answer. The test checks that
every change and every echo came back and prints median and worst of both; the figures are
reported, not asserted (the machine's load decides them).

    browser_view_patch_echo_test.py BROWSER_VIEW_SERVER
"""
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_view_support import ViewServer, start_browser, wait_until  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else None
COUNT = 1000
DIALOG_WINDOW = "0x0000123400000001"


class PatchEchoTest(unittest.TestCase):

    def setUp(self):
        self.server = ViewServer(PROGRAM, "--measure", str(COUNT))
        self.addCleanup(self.server.close)
        profile = tempfile.mkdtemp(prefix="browser-view-profile-")
        self.addCleanup(shutil.rmtree, profile, True)
        self.driver = start_browser(profile)
        self.addCleanup(self.driver.quit)

    def test_every_change_is_acknowledged_beside_echoes(self):
        self.driver.get(self.server.url)
        path = os.path.join(self.server.folder, "measure.json")
        wait_until(lambda: os.path.exists(path), "the measurement", timeout=240)
        with open(path) as f:
            figures = json.load(f)
        self.assertEqual(figures["change"]["count"], COUNT)
        self.assertEqual(figures["echo"]["count"], COUNT)

        # The last change is the one the frame shows.
        frame = wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, '.window[data-window="%s"] iframe' % DIALOG_WINDOW),
                           "the dialog's frame")[0]
        self.driver.switch_to.frame(frame)
        wait_until(lambda: self.driver.find_element(By.ID, "status").text == "Change %d" % COUNT, "the last change")

        print("change -> acknowledgement: median %.0f us, worst %.0f us" % (figures["change"]["medianUs"], figures["change"]["worstUs"]))
        print("echo through the page:     median %.0f us, worst %.0f us" % (figures["echo"]["medianUs"], figures["echo"]["worstUs"]))
        print("median ratio: %.2f (goal: at most 2)" % figures["medianRatio"])


if __name__ == "__main__":
    unittest.main()
