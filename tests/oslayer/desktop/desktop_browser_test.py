"""A program of a machine seen and used in headless Chromium through its session's desktop: the test
makes a machine, starts a program with a frame, an icon and an HTML dialog in it, opens the address
that `oslayer-machine desktop` prints, hovers and clicks the icon, picks an item of its menu, answers
the message box that asks, ticks a check box and presses a button in the dialog (the program prints
what its handler read from the page), and closes the frame with its caption's button.
Screenshots are saved for a person to look at.

    desktop_browser_test.py OSLAYER_MACHINE DESKTOP_PEER SCREENSHOT_FOLDER
"""
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop-web"))
from browser_view_support import ico_of, shield_png, start_browser, wait_until  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

MACHINE_TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else None
PEER = sys.argv.pop(1) if len(sys.argv) > 1 else None
SCREENSHOTS = sys.argv.pop(1) if len(sys.argv) > 1 else tempfile.gettempdir()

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

    def __init__(self, machine):
        environment = dict(os.environ, OSLAYER_ROOT=machine, OSLAYER_SESSION="1")
        self.process = subprocess.Popen([PEER], env=environment, stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def line_starting_with(self, prefix, timeout=30.0):
        while True:
            line = self.lines.get(timeout=timeout)
            if line.startswith(prefix):
                return line

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


class DesktopInBrowserTest(unittest.TestCase):

    def setUp(self):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        self.machine = tempfile.mkdtemp(prefix="desktop-browser-")
        self.addCleanup(shutil.rmtree, self.machine, True)
        created = subprocess.run([MACHINE_TOOL, "create", self.machine + "/m", "--windows", "5.1", "--arch", "x86"],
                                 capture_output=True, text=True)
        self.assertEqual(created.returncode, 0, created.stderr)
        self.machine += "/m"
        self.addCleanup(subprocess.run, [MACHINE_TOOL, "stop", self.machine], capture_output=True)
        for name, data in (("dialogs/107.dialog", TEMPLATE.encode()), ("html/130.htm", PAGE.encode()),
                           ("menus/1.menu", MENU.encode()), ("icons/1.ico", ico_of(shield_png(32), 32))):
            path = os.path.join(self.machine, LIBRARY, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        self.peer = Peer(self.machine)
        self.addCleanup(self.peer.close)
        self.frame, self.dialog = self.peer.line_starting_with("ready ").split()[1:3]
        shown = subprocess.run([MACHINE_TOOL, "desktop", self.machine], capture_output=True, text=True)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.url = shown.stdout.strip()
        profile = tempfile.mkdtemp(prefix="desktop-browser-profile-")
        self.addCleanup(shutil.rmtree, profile, True)
        self.driver = start_browser(profile)
        self.addCleanup(self.driver.quit)

    def find(self, css):
        try:
            return wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, css), css)[0]
        except AssertionError:
            self.driver.save_screenshot(os.path.join(SCREENSHOTS, "machine-desktop-failed.png"))
            raise

    def test_a_person_uses_a_programs_icon_menu_box_and_dialog_and_closes_its_frame(self):
        driver = self.driver
        driver.get(self.url)
        frame_window = self.find('.window[data-window="%s"]' % self.frame)
        self.assertEqual(frame_window.find_element(By.CSS_SELECTOR, ".title").text, "Peer frame")

        # The icon: its image from the program's library, its tooltip, a click, its menu, the box.
        icon = self.find('.trayicon[data-icon="%s/1"]' % self.frame)
        wait_until(lambda: driver.execute_script("return arguments[0].naturalWidth", icon.find_element(By.TAG_NAME, "img")) > 0,
                   "the icon's image")
        ActionChains(driver).move_to_element(icon).perform()
        self.assertEqual(self.find(".tooltip").text, "Peer: protected")
        icon.click()
        self.assertEqual(self.peer.line_starting_with("icon "), "icon click")
        ActionChains(driver).context_click(icon).perform()
        items = self.find(".menu").find_elements(By.CSS_SELECTOR, ".item")
        self.assertEqual([i.text for i in items], ["Ask to apply", "Exit"])
        items[0].click()
        self.assertEqual(self.peer.line_starting_with("menu "), "menu 201")
        box = self.find(".box")
        self.assertEqual(box.find_element(By.CSS_SELECTOR, ".text").text, "Apply the settings now?")
        driver.save_screenshot(os.path.join(SCREENSHOTS, "machine-desktop-box.png"))
        box.find_element(By.CSS_SELECTOR, 'button[data-button="yes"]').click()
        self.assertEqual(self.peer.line_starting_with("answer "), "answer 6")  # IDYES
        wait_until(lambda: not driver.find_elements(By.CSS_SELECTOR, ".box"), "the box gone")
        self.find('.window[data-window="%s"] iframe' % self.dialog)
        self.assertEqual(self.find('.window[data-window="%s"] .title' % self.dialog).text, "Peer settings")

        driver.switch_to.frame(self.find('.window[data-window="%s"] iframe' % self.dialog))
        wait_until(lambda: driver.find_elements(By.ID, "agree"), "the dialog's page")
        driver.find_element(By.ID, "agree").click()
        driver.find_element(By.ID, "apply").click()
        # The handler read the ticked box from the page the desktop filled in before it ran.
        self.assertEqual(self.peer.line_starting_with("apply "), "apply agree=1")
        # Its change of the page came back as a patch.
        wait_until(lambda: driver.find_element(By.ID, "status").text == "Applied: agreed.", "the handler's patch")
        driver.switch_to.default_content()
        driver.save_screenshot(os.path.join(SCREENSHOTS, "machine-desktop.png"))

        # The close button stands for Alt+F4, which a browser never hands to a page.
        frame_window.find_element(By.CSS_SELECTOR, ".close").click()
        self.assertEqual(self.peer.line_starting_with("closed "), "closed " + self.frame)
        wait_until(lambda: not driver.find_elements(By.CSS_SELECTOR, '.window[data-window="%s"]' % self.frame),
                   "the frame gone from the desktop")
        driver.save_screenshot(os.path.join(SCREENSHOTS, "machine-desktop-closed.png"))


if __name__ == "__main__":
    unittest.main()
