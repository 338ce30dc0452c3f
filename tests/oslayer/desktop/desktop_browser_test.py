"""A program of a machine seen and used in headless Chromium through its session's desktop: the test
makes a machine, starts a program with a frame, an icon and an HTML dialog in it, opens the address
that `oslayer-machine desktop` prints, hovers and clicks the icon, picks an item of its menu, answers
the message box that asks, ticks a check box and presses a button in the dialog (the program prints
what its handler read from the page), and closes the frame with its caption's button.
Screenshots are saved for a person to look at.

    desktop_browser_test.py OSLAYER_MACHINE DESKTOP_PEER SCREENSHOT_FOLDER
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop-web"))
from browser_view_support import start_browser, wait_until  # noqa: E402
from desktop_peer_support import machine_with_peer  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

MACHINE_TOOL = sys.argv.pop(1) if len(sys.argv) > 1 else None
PEER = sys.argv.pop(1) if len(sys.argv) > 1 else None
SCREENSHOTS = sys.argv.pop(1) if len(sys.argv) > 1 else tempfile.gettempdir()


class DesktopInBrowserTest(unittest.TestCase):

    def setUp(self):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        self.machine, self.peer, windows, self.url = machine_with_peer(self, MACHINE_TOOL, PEER)
        self.frame, self.dialog = windows[:2]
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
