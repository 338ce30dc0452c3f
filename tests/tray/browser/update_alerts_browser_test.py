"""The tray program's restoration and update alerts seen and used in headless Chromium through the
session's desktop, in English and in German: the tray program runs in a machine with the agent
stand-in and the watcher installed as the product's setup installs them. The agent offers an
update; the person presses Update; the download runs until the agent fails it (the error alert),
then a second offer is downloaded and its installer, which the agent left in the download folder,
runs from there. The agent finds no update (the unavailable alert) and finishes the restoration of
a quarantined item (the restoration alert with its report). A screenshot of each alert is saved.

    update_alerts_browser_test.py OSLAYER_MACHINE HOST INSTALLER AGENT WATCHER TRAY MONITOR RESOURCES SCREENSHOTS REPORTS
"""
import json
import os
import sys
import unittest

from tray_browser_support import DesktopInBrowserTest, TrayMachine, programs_from_arguments
from browser_view_support import wait_until  # noqa: E402  (on the path through the one above)

from selenium.webdriver.common.by import By  # noqa: E402

PROGRAMS, SCREENSHOTS = programs_from_arguments()
REPORTS = sys.argv.pop(1)

# The download folder of the Windows 7 machine, below the machine and as the tray names it.
UPDATES = "drive_c/ProgramData/KWZ TPN/TPN/Updates"
DOWNLOADS = "C:\\ProgramData\\KWZ TPN\\TPN\\Updates"
INSTALLER_PATH = DOWNLOADS + "\\KWZTPNSetup-5.2.0.2503.exe"
RESTORED_PATH = "C:\\Documents and Settings\\alice\\My Documents\\Tools\\Backup Helper.exe"
UI_KEY = "HKLM\\SOFTWARE\\KWZ\\KWZ TPN\\TPN\\Ui"
LANGUAGES = {"en": "EN_US", "de": "DE_DE"}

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


class UpdateAlertsInBrowserTest(DesktopInBrowserTest):
    screenshots = SCREENSHOTS
    profile_prefix = "update-alerts-profile-"
    failure_screenshot = "update-alerts-failed.png"

    def agent_request(self, *lines):
        self.machine.run([PROGRAMS.agent, "--request", "\n".join(json.dumps(line) for line in lines)])

    def agent_commands(self):
        return [name for name, _ in self.machine.commands()]

    def set_up_machine(self, language):
        self.machine = TrayMachine(PROGRAMS, "EN_US", "update-alerts-", "6.1", "x64", more_languages=("DE_DE",))
        self.addCleanup(self.machine.remove)
        self.machine.run([PROGRAMS.machine_tool, "reg", self.machine.root, "add", UI_KEY, "LanguageLocale", "REG_SZ",
                          LANGUAGES[language]])
        os.makedirs(os.path.join(self.machine.root, UPDATES))
        # The agent's script: the characteristics (once the tray has them it stops registering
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
        wait_until(lambda: self.machine.reports_of("ready"), "the agent service")
        self.agent_request(*script)
        wait_until(lambda: len(self.machine.reports_of("done")) >= len(script), "the agent to take its script")
        self.driver.get(self.machine.start_tray(self))

    def text_of(self, window, element_id):
        return self.in_page(window, lambda: self.driver.find_element(By.ID, element_id).text, "the text of " + element_id)

    def run_story(self, language):
        titles = TITLES[language]
        self.set_up_machine(language)

        available = self.shown_window(titles["available"])
        self.assertEqual(self.text_of(available, "details"), "Faster scans, and an activity view you can filter by user.")
        self.shoot(available, "update-available-%s.png" % language)
        self.click_in(available, "#Update")
        progress = self.shown_window(titles["progress"])
        self.gone(titles["available"])
        wait_until(lambda: "UIDownloadUpdateXCmdMsgStruct" in self.agent_commands(), "the download command")
        self.shoot(progress, "update-progress-%s.png" % language)

        # The download fails: the progress dialog gives way to the error dialog.
        self.agent_request({"op": "send", "message": "SoftwareUpdateErrorStruct", "fields": [1201]})
        error = self.shown_window(titles["error"])
        self.assertIn(UNREACHABLE[language], self.text_of(error, "description"))
        self.gone(titles["progress"])
        self.shoot(error, "update-error-%s.png" % language)
        self.click_in(error, "#Close")
        self.gone(titles["error"])

        # A second offer is downloaded: the installer runs from the download folder.
        self.agent_request(offer("Fixes the scan of archives."))
        self.click_in(self.shown_window(titles["available"]), "#Update")
        self.shown_window(titles["progress"])
        self.gone(titles["available"])
        self.agent_request({"op": "send", "message": "SoftwareUpdateDownloadedStruct", "fields": [INSTALLER_PATH]})
        self.gone(titles["progress"])
        ran = os.path.join(self.machine.root, UPDATES, "KWZTPNSetup-5.2.0.2503.exe.ran")
        wait_until(lambda: os.path.exists(ran), "the installer's run")

        self.agent_request({"op": "send", "message": "SoftwareUpdateUnavailableStruct", "fields": ["5.1.0.2400"]})
        unavailable = self.shown_window(titles["unavailable"])
        self.shoot(unavailable, "update-unavailable-%s.png" % language)
        self.click_in(unavailable, "#Close")

        with open(os.path.join(REPORTS, "restoration-with-errors.xml"), encoding="utf-8") as report:
            restoration = report.read()
        self.agent_request({"op": "send", "message": "RIDRestoredMsgStruct", "fields": ["Q-1", restoration, ""]})
        restored = self.shown_window(titles["restored"])
        self.assertEqual(self.text_of(restored, "filename"), "Backup Helper.exe")
        self.shoot(restored, "restoration-finished-%s.png" % language)
        # The report's view, hidden until the person asks for it (a hidden element has no text for
        # WebDriver), shows the agent's report.
        self.click_in(restored, "#more_details")
        self.assertIn("The disk is full.", self.text_of(restored, "details_html"))
        self.shoot(restored, "restoration-finished-details-%s.png" % language)

    def test_the_update_story_and_a_restoration_in_english(self):
        self.run_story("en")

    def test_the_update_story_and_a_restoration_in_german(self):
        self.run_story("de")


if __name__ == "__main__":
    unittest.main()
