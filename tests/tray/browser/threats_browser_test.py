"""The tray program's threat alerts in headless Chromium: a machine with the product installed (the
agent stand-in as the agent service, running its detection-and-removal story, and the watcher), the
tray program KWZTPNUI in session 1, and its desktop opened in the browser. The agent reports a
detection; the person clicks Remove in the threat-detected alert, ticks "do not show again" in the
save-your-work prompt and presses Esc; the agent gets one remove decision and answers with the
removal, whose alert shows the removal report. Once in English and once in German (the only
language folder installed), each alert saved as a screenshot.

    threats_browser_test.py OSLAYER_MACHINE HOST INSTALLER TRAY MONITOR AGENT WATCHER RESOURCES SCENARIO SCREENSHOTS
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from tray_browser_support import DesktopInBrowserTest, install_product_services, read_reports
from browser_view_support import wait_until  # noqa: E402  (on the path through the one above)

from selenium.common.exceptions import StaleElementReferenceException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

(MACHINE_TOOL, HOST, INSTALLER, TRAY, MONITOR, AGENT, WATCHER, RESOURCES, SCENARIO, SCREENSHOTS) = \
    (sys.argv.pop(1) for _ in range(10))

PRODUCT = "drive_c/Program Files/KWZ/KWZ TPN"
PRODUCT_WINDOWS = "C:\\Program Files\\KWZ\\KWZ TPN"
UI_KEY = "HKLM\\SOFTWARE\\KWZ\\KWZ TPN\\TPN\\Ui"
AGENT_PARAMETERS = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters"
USER_LOCALES = {"EN_US": "0409", "DE_DE": "0407"}
NODE = 7001
REMOVE = 9

TITLES = {
    "EN_US": {"detected": "Threat detected", "prompt": "Save your work", "removed": "Threat removed: invoice_viewer.exe"},
    "DE_DE": {"detected": "Bedrohung erkannt", "prompt": "Sichern Sie Ihre Arbeit",
              "removed": "Bedrohung entfernt: invoice_viewer.exe"},
}


class ProductMachine:
    """A Windows XP machine with the product installed as its setup installs it."""

    def __init__(self, language):
        self.folder = tempfile.mkdtemp(prefix="threats-browser-")
        self.root = os.path.join(self.folder, "m")
        self.tray = None
        self.tool("create", self.root, "--windows", "5.1", "--arch", "x86")
        self.environment = dict(os.environ, OSLAYER_ROOT=self.root, OSLAYER_SESSION="1")
        # The user's locale names the language when the tray's own choice is not installed.
        self.environment["OSLAYER_USER_LOCALE"] = USER_LOCALES[language]
        program = os.path.join(self.root, PRODUCT)
        os.makedirs(program)
        for name, target in (("KWZTPNUI.exe", TRAY), ("KWZTPNMonitor.exe", MONITOR), ("KWZTPNAgent.exe", AGENT),
                             ("KWZTPNWatcher.exe", WATCHER)):
            os.symlink(target, os.path.join(program, name))
        # Only the story's language is installed.
        for library in ("PanelShared.dll", language):
            os.symlink(os.path.join(RESOURCES, library), os.path.join(program, library))
        os.makedirs(os.path.join(self.root, "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/log"))
        shutil.copyfile(SCENARIO, os.path.join(self.root, "agent-requests.jsonl"))
        install_product_services(HOST, INSTALLER, self.environment, PRODUCT_WINDOWS, "x86")
        self.tool("reg", self.root, "add", AGENT_PARAMETERS, "TrayTimerPeriodMs", "REG_SZ", "100")
        # The person wants to be reminded to save before a removal, and to choose about samples.
        self.tool("reg", self.root, "add", UI_KEY, "ShowSaveYourDocuments", "REG_DWORD", "1")
        self.tool("reg", self.root, "add", UI_KEY, "AutoSubmissions", "REG_DWORD", "0")
        wait_until(lambda: self.reports("ready"), "the agent service")

    def tool(self, *arguments):
        done = subprocess.run([MACHINE_TOOL] + list(arguments), capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("oslayer-machine %s: %s" % (" ".join(arguments), done.stderr))
        return done.stdout

    def reports(self, event):
        return read_reports(os.path.join(self.root, "agent-reports.jsonl"), event)

    def decisions(self):
        return [r["fields"] for r in self.reports("command") if r.get("name") == "UIProcessDetectedNodeXCmdMsgStruct"]

    def start_tray(self):
        self.tray = subprocess.Popen([os.path.join(self.root, PRODUCT, "KWZTPNUI.exe")], env=self.environment,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        if self.tray is not None and self.tray.poll() is None:
            self.tray.kill()
            self.tray.wait()
        subprocess.run([MACHINE_TOOL, "stop", self.root], capture_output=True)
        shutil.rmtree(self.folder, True)


class ThreatAlertsInBrowserTest(DesktopInBrowserTest):
    screenshots = SCREENSHOTS
    profile_prefix = "threats-browser-profile-"

    def window_titled(self, title):
        """The desktop's window with this caption, once it shows its page."""
        def shown():
            try:
                for window in self.driver.find_elements(By.CSS_SELECTOR, ".window"):
                    captions = window.find_elements(By.CSS_SELECTOR, ".title")
                    if captions and captions[0].text == title and window.find_elements(By.TAG_NAME, "iframe"):
                        return window
            except StaleElementReferenceException:
                pass  # a window that closed meanwhile; look again
            return None
        try:
            return wait_until(shown, "the window " + title, timeout=60.0)
        except AssertionError:
            self.driver.save_screenshot(os.path.join(SCREENSHOTS, "threats-failed.png"))
            raise

    def in_page(self, window, action):
        """Runs `action` inside the window's page, which has loaded when `action` finds what it needs."""
        self.driver.switch_to.frame(window.find_element(By.TAG_NAME, "iframe"))
        try:
            return wait_until(action, "the page's elements")
        finally:
            self.driver.switch_to.default_content()

    def shoot(self, window, name):
        # The page's images (buttons from the skin library) have arrived before the picture is taken.
        def images_loaded():
            return self.driver.execute_script(
                "return Array.from(document.images).every(function (i) { return i.complete; })")
        self.in_page(window, images_loaded)
        window.screenshot(os.path.join(SCREENSHOTS, name))

    def run_story(self, language):
        machine = ProductMachine(language)
        self.addCleanup(machine.close)
        machine.start_tray()
        url = machine.tool("desktop", machine.root).strip()
        self.driver.get(url)
        titles = TITLES[language]

        detected = self.window_titled(titles["detected"])
        self.in_page(detected, lambda: self.driver.find_elements(By.ID, "Remove") and
                     self.driver.find_element(By.ID, "threat").text == "Trojan.Win32.Dropper")
        self.shoot(detected, "threat-detected-%s.png" % language)
        self.in_page(detected, lambda: self.driver.find_element(By.ID, "submit").is_selected())
        self.in_page(detected, lambda: self.driver.find_element(By.ID, "Remove").click() or True)

        prompt = self.window_titled(titles["prompt"])
        self.shoot(prompt, "save-your-work-%s.png" % language)
        self.assertEqual(machine.decisions(), [], "Remove with the reminder on sends nothing yet")

        def tick_and_escape():
            box = self.driver.find_element(By.ID, "dont_show")
            box.click()
            # Focused without another click, which would untick it again.
            box.send_keys(Keys.ESCAPE)
            return True
        self.in_page(prompt, tick_and_escape)

        # One remove decision, with the alert's ticked submit box carried over.
        wait_until(lambda: machine.decisions(), "the remove decision")
        removed = self.window_titled(titles["removed"])
        # The removal report waits in the second view.
        self.in_page(removed, lambda: self.driver.find_element(By.ID, "details_html").get_attribute("textContent").strip())
        self.shoot(removed, "threat-removed-%s.png" % language)
        # The report's second view.
        self.in_page(removed, lambda: self.driver.find_element(By.ID, "more_details").click() or True)
        self.shoot(removed, "threat-removed-details-%s.png" % language)
        self.assertEqual(machine.decisions(), [[REMOVE, NODE, 1]])
        stored = []

        def prompt_turned_off():
            stored.append(machine.tool("reg", machine.root, "query", UI_KEY, "ShowSaveYourDocuments"))
            return stored[-1].split()[-1] == "0x0"
        try:
            wait_until(prompt_turned_off, "the prompt turned off in the machine's settings")
        except AssertionError:
            self.driver.save_screenshot(os.path.join(SCREENSHOTS, "threats-failed.png"))
            logs = os.path.join(machine.root, "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/log")
            text = ""
            for name in os.listdir(logs):
                with open(os.path.join(logs, name), errors="replace") as f:
                    text += name + ":\n" + f.read()[-3000:]
            raise AssertionError(stored[-1] + text)
        self.driver.save_screenshot(os.path.join(SCREENSHOTS, "threats-desktop-%s.png" % language))

    def test_detection_remove_prompt_and_removal_in_english(self):
        self.run_story("EN_US")

    def test_detection_remove_prompt_and_removal_in_german(self):
        self.run_story("DE_DE")


if __name__ == "__main__":
    unittest.main()
