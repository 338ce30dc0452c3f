"""The tray program's restoration and update alerts seen and used in headless Chromium through the
session's desktop, in English and in German: the tray program runs in a machine with the agent
stand-in and the watcher installed as the product's setup installs them. The agent offers an
update; the person presses Update; the download runs until the agent fails it (the error alert),
then a second offer is downloaded and its installer, which the agent left in the download folder,
runs from there. The agent finds no update (the unavailable alert) and finishes the restoration of
a quarantined item (the restoration alert with its report). A screenshot of each alert is saved.

    update_alerts_browser_test.py BUILD_FOLDER RESOURCES REPORTS SCREENSHOT_FOLDER
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from tray_browser_support import install_product_services, read_reports
from browser_view_support import start_browser, wait_until  # noqa: E402  (on the path through the one above)

from selenium.common.exceptions import StaleElementReferenceException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402


def while_shown(look):
    """What `look` finds on the desktop; None while the desktop redraws what it looked at."""
    def looked():
        try:
            return look()
        except StaleElementReferenceException:
            return None
    return looked

BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build"
RESOURCES = sys.argv.pop(1) if len(sys.argv) > 1 else "outside/resources"
REPORTS = sys.argv.pop(1) if len(sys.argv) > 1 else "outside/agent/reports"
SCREENSHOTS = sys.argv.pop(1) if len(sys.argv) > 1 else tempfile.gettempdir()

TOOL = os.path.join(BUILD, "oslayer/tools/oslayer-machine")
HOST = os.path.join(BUILD, "outside/host/host")
INSTALLER = os.path.join(BUILD, "installer/libInstaller.so")
AGENT = os.path.join(BUILD, "outside/agent/KWZTPNAgent")
PROGRAM_FOLDER = "drive_c/Program Files (x86)/KWZ"
PROGRAM_FOLDER_WINDOWS = "C:\\Program Files (x86)\\KWZ"
DATA_FOLDER = "drive_c/ProgramData/KWZ TPN/TPN"
DOWNLOADS = "C:\\ProgramData\\KWZ TPN\\TPN\\Updates"
INSTALLER_PATH = DOWNLOADS + "\\KWZTPNSetup-5.2.0.2503.exe"
RESTORED_PATH = "C:\\Documents and Settings\\alice\\My Documents\\Tools\\Backup Helper.exe"

TITLES = {
    "en": {"available": "Update available", "progress": "Updating", "error": "Update failed",
           "unavailable": "No update available", "restored": "Restoration finished"},
    "de": {"available": "Update verfügbar", "progress": "Update läuft", "error": "Update fehlgeschlagen",
           "unavailable": "Kein Update verfügbar", "restored": "Wiederherstellung abgeschlossen"},
}
# What the error alert says of a server the agent could not reach.
UNREACHABLE = {"en": "could not check for updates", "de": "konnte nicht nach Updates suchen"}


def offer(details):
    return {"op": "send", "message": "SoftwareUpdateAvailableStruct",
            "fields": ["Version 5.2.0.2503 is available", "https://www.kwz.example/releases/5.2", "5.2.0.2503",
                       details]}


class UpdateAlertsInBrowserTest(unittest.TestCase):

    def run_tool(self, *arguments):
        done = subprocess.run([TOOL] + list(arguments), capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def agent_request(self, *lines):
        done = subprocess.run([AGENT, "--request", "\n".join(json.dumps(line) for line in lines)],
                              env=self.environment, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)

    def agent_commands(self):
        return [report.get("name") for report in read_reports(os.path.join(self.machine, "agent-reports.jsonl"), "command")]

    def set_up_machine(self, language):
        self.machine = tempfile.mkdtemp(prefix="update-alerts-") + "/m"
        self.addCleanup(shutil.rmtree, os.path.dirname(self.machine), True)
        self.run_tool("create", self.machine, "--windows", "6.1", "--arch", "x64")
        self.addCleanup(subprocess.run, [TOOL, "stop", self.machine], capture_output=True)
        self.environment = dict(os.environ, OSLAYER_ROOT=self.machine, OSLAYER_SESSION="1")
        folder = os.path.join(self.machine, PROGRAM_FOLDER)
        os.makedirs(folder)
        for program, name in (("tray/KWZTPNUI", "KWZTPNUI.exe"), ("outside/monitor/KWZTPNMonitor", "KWZTPNMonitor.exe"),
                              ("outside/agent/KWZTPNAgent", "KWZTPNAgent.exe"),
                              ("watcher/KWZTPNWatcher", "KWZTPNWatcher.exe")):
            os.symlink(os.path.abspath(os.path.join(BUILD, program)), os.path.join(folder, name))
        for library in ("PanelShared.dll", "EN_US", "DE_DE"):
            os.symlink(os.path.abspath(os.path.join(RESOURCES, library)), os.path.join(folder, library))
        for sub in ("log", "Updates"):
            os.makedirs(os.path.join(self.machine, DATA_FOLDER, sub))
        # The agent's start script: the characteristics (once the tray has them it stops registering
        # again), a quarantined item, the update the download leaves, and the offer when the tray
        # registers as the agent's interface; a download runs but does not finish.
        script = [
            {"op": "add-list-item", "list": 4, "message": "ConfigDataMsgStruct",
             "fields": [12, 1, 0, [["Starts at log-on", "The program arranged to start each time a user logs on.", 1, ""]]]},
            {"op": "add-list-item", "list": 0, "message": "RIDListItemAddedMsgStruct",
             "fields": ["Q-1", "2026-12-01T09:15:00Z", RESTORED_PATH, "", "Trojan.Win32.Helper", "Trojan", "", ""]},
            {"op": "place-update", "path": INSTALLER_PATH},
            {"op": "on", "command": "UIProcessProcessXCmdMsgStruct", "action": 14,
             "send": [offer("Faster scans, and an activity view you can filter by user.")]},
            {"op": "on", "command": "UIDownloadUpdateXCmdMsgStruct",
             "send": [{"message": "SoftwareUpdateEventStruct", "fields": [1, 0]},
                      {"message": "SoftwareUpdateBlockStruct", "fields": [4194304, 50.0]}]},
        ]
        with open(os.path.join(self.machine, "agent-requests.jsonl"), "w", encoding="utf-8") as requests:
            requests.write("".join(json.dumps(line) + "\n" for line in script))
        parameters = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters"
        self.run_tool("reg", self.machine, "add", parameters, "TrayTimerPeriodMs", "REG_SZ", "100")
        self.run_tool("reg", self.machine, "add", "HKLM\\SOFTWARE\\KWZ\\KWZ TPN\\TPN\\Ui", "LanguageLocale", "REG_SZ",
                      "DE_DE" if language == "de" else "EN_US")
        install_product_services(HOST, INSTALLER, self.environment, PROGRAM_FOLDER_WINDOWS, "x64")
        self.tray = subprocess.Popen([os.path.join(folder, "KWZTPNUI.exe")], env=self.environment,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.tray.wait)
        self.addCleanup(self.tray.kill)
        self.url = self.run_tool("desktop", self.machine).strip()
        profile = tempfile.mkdtemp(prefix="update-alerts-profile-")
        self.addCleanup(shutil.rmtree, profile, True)
        self.driver = start_browser(profile)
        self.addCleanup(self.driver.quit)
        self.driver.get(self.url)

    def window(self, title):
        def shown():
            for window in self.driver.find_elements(By.CSS_SELECTOR, ".window"):
                titles = window.find_elements(By.CSS_SELECTOR, ".title")
                if titles and titles[0].text == title and window.find_elements(By.TAG_NAME, "iframe"):
                    return window
            return None
        try:
            return wait_until(while_shown(shown), "the window " + title, timeout=30.0)
        except AssertionError:
            self.driver.save_screenshot(os.path.join(SCREENSHOTS, "update-alerts-failed.png"))
            raise

    def gone(self, title):
        try:
            wait_until(while_shown(lambda: not any(t.text == title for t in
                                                   self.driver.find_elements(By.CSS_SELECTOR, ".window .title"))),
                       "the window %s gone" % title, timeout=30.0)
        except AssertionError:
            self.driver.save_screenshot(os.path.join(SCREENSHOTS, "update-alerts-failed.png"))
            raise

    def in_page(self, window, action):
        self.driver.switch_to.frame(window.find_element(By.TAG_NAME, "iframe"))
        try:
            return action()
        finally:
            self.driver.switch_to.default_content()

    def text_of(self, window, element_id):
        return self.in_page(window, lambda: wait_until(lambda: self.driver.find_element(By.ID, element_id).text,
                                                       "the text of " + element_id))

    def click(self, window, element_id):
        try:
            self.in_page(window, lambda: wait_until(lambda: self.driver.find_elements(By.ID, element_id),
                                                    element_id)[0].click())
        except Exception:
            self.driver.save_screenshot(os.path.join(SCREENSHOTS, "update-alerts-failed.png"))
            raise

    def screenshot(self, window, name, language):
        # Let the page's images load before the picture is taken.
        self.in_page(window, lambda: wait_until(lambda: self.driver.execute_script(
            "return Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)"), "the images"))
        window.screenshot(os.path.join(SCREENSHOTS, "%s-%s.png" % (name, language)))

    def run_story(self, language):
        titles = TITLES[language]
        self.set_up_machine(language)

        available = self.window(titles["available"])
        self.assertEqual(self.text_of(available, "details"), "Faster scans, and an activity view you can filter by user.")
        self.screenshot(available, "update-available", language)
        self.click(available, "Update")
        progress = self.window(titles["progress"])
        self.gone(titles["available"])
        wait_until(lambda: "UIDownloadUpdateXCmdMsgStruct" in self.agent_commands(), "the download command")
        self.screenshot(progress, "update-progress", language)

        # The download fails: the progress dialog gives way to the error dialog.
        self.agent_request({"op": "send", "message": "SoftwareUpdateErrorStruct", "fields": [1201]})
        error = self.window(titles["error"])
        self.assertIn(UNREACHABLE[language], self.text_of(error, "description"))
        self.gone(titles["progress"])
        self.screenshot(error, "update-error", language)
        self.click(error, "Close")
        self.gone(titles["error"])

        # A second offer is downloaded: the installer runs from the download folder.
        self.agent_request(offer("Fixes the scan of archives."))
        self.click(self.window(titles["available"]), "Update")
        self.window(titles["progress"])
        self.gone(titles["available"])
        self.agent_request({"op": "send", "message": "SoftwareUpdateDownloadedStruct", "fields": [INSTALLER_PATH]})
        self.gone(titles["progress"])
        ran = os.path.join(self.machine, DATA_FOLDER, "Updates", "KWZTPNSetup-5.2.0.2503.exe.ran")
        wait_until(lambda: os.path.exists(ran), "the installer's run")

        self.agent_request({"op": "send", "message": "SoftwareUpdateUnavailableStruct", "fields": ["5.1.0.2400"]})
        unavailable = self.window(titles["unavailable"])
        self.screenshot(unavailable, "update-unavailable", language)
        self.click(unavailable, "Close")

        with open(os.path.join(REPORTS, "restoration-with-errors.xml"), encoding="utf-8") as report:
            restoration = report.read()
        self.agent_request({"op": "send", "message": "RIDRestoredMsgStruct", "fields": ["Q-1", restoration, ""]})
        restored = self.window(titles["restored"])
        self.assertEqual(self.text_of(restored, "filename"), "Backup Helper.exe")
        self.screenshot(restored, "restoration-finished", language)
        # The report's view, hidden until the person asks for it (a hidden element has no text for
        # WebDriver), shows the agent's report.
        self.click(restored, "more_details")
        self.assertIn("The disk is full.", self.text_of(restored, "details_html"))
        self.screenshot(restored, "restoration-finished-details", language)

    def test_the_update_story_and_a_restoration_in_english(self):
        self.run_story("en")

    def test_the_update_story_and_a_restoration_in_german(self):
        self.run_story("de")


if __name__ == "__main__":
    os.makedirs(SCREENSHOTS, exist_ok=True)
    unittest.main()
