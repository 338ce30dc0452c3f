"""The trusted-change alert and the support form of the real tray program KWZTPNUI, seen and used in
headless Chromium through the session's desktop, in English and in German: a machine with the agent
stand-in and the watcher installed as services by the product's installer, the tray program started
in session 1, the agent sending an image-changed message, and another program asking for the support
form. The person answers the alert with Continue (the agent gets trustee action 12), types a wrong
address into the form (a box says so, the form comes back with the texts), then a right one (the agent
gets the log folder, the address and the description). Screenshots of both dialogs are saved.

    trusted_support_browser_test.py OSLAYER_MACHINE HOST INSTALLER AGENT WATCHER TRAY MONITOR RESOURCES SCREENSHOTS POSTER
"""
import json
import os
import subprocess
import sys
import unittest

from tray_browser_support import TRAY_FOLDER, DesktopInBrowserTest, TrayMachine, click_closing, programs_from_arguments
from browser_view_support import wait_until  # noqa: E402  (on the path through the one above)

from selenium.common.exceptions import StaleElementReferenceException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

PROGRAMS, SCREENSHOTS = programs_from_arguments()
POSTER = sys.argv.pop(1)

FRAME_TITLE_PREFIX = "_C005B978-K471-0a3q-28LE-93JE7HE733K1_"
SUPPORT_MESSAGE = "WM_B884A879-A221-4f4d-88CB-52CA8EB390D0_SUBMIT_FOR_SUPPORT"
CHANGED_PROGRAM = "C:\\Tools\\Backup Helper\\BackupHelper.exe"
SECOND_PROGRAM = "C:\\Tools\\SyncAgent.exe"

LOCALES = {"EN_US": "0409", "DE_DE": "0407"}

TEXTS = {
    "EN_US": {"alert": "Allowed program changed", "form": "Contact support",
              "item": "A program you allowed has changed: BackupHelper.exe",
              "second item": "A program you allowed has changed: SyncAgent.exe",
              "address": "Please enter a valid e-mail address."},
    "DE_DE": {"alert": "Zugelassenes Programm ge\u00e4ndert", "form": "Support kontaktieren",
              "item": "Ein zugelassenes Programm wurde ge\u00e4ndert: BackupHelper.exe",
              "second item": "Ein zugelassenes Programm wurde ge\u00e4ndert: SyncAgent.exe",
              "address": "Bitte geben Sie eine g\u00fcltige E-Mail-Adresse ein."},
}


class TrustedChangeAndSupportFormInBrowserTest(DesktopInBrowserTest):
    screenshots = SCREENSHOTS
    profile_prefix = "tray-trusted-browser-profile-"

    def make_machine(self, language):
        """The product installed with `language` its one language, which is the user's, so the one the
        tray picks."""
        machine = TrayMachine(PROGRAMS, language, "tray-trusted-browser-", "5.1", "x86")
        self.addCleanup(machine.remove)
        # The user's locale is the language's: the tray falls back to it when no language is chosen.
        self.environment = dict(machine.environment, OSLAYER_USER_LOCALE=LOCALES[language])
        return machine

    def desktop(self, *arguments):
        return self.machine.run([PROGRAMS.machine_tool, "desktop", self.machine.root, *arguments]).strip()

    def state(self):
        return json.loads(self.desktop("state"))

    def commands(self):
        return self.machine.reports_of("command")

    def command_named(self, name):
        return wait_until(lambda: [c["fields"] for c in self.commands() if c["name"] == name], name)

    def tray_log(self):
        return self.machine.product_log()

    def windows(self, title):
        """The desktop's window elements with this title now, looked for in the desktop's page."""
        self.driver.switch_to.default_content()
        return self.windows_titled(title)

    def window(self, title, other_than=None):
        """The desktop's window element with this title (not the window `other_than`)."""
        def found():
            try:
                return [element for element in self.windows(title) if element.get_attribute("data-window") != other_than]
            except StaleElementReferenceException:
                return None  # a window that went meanwhile
        return wait_until(found, "the window " + title)[0]

    def enter_page(self, window, element_id):
        """The element `element_id` of the window's page once it shows it; the driver stays in that page."""
        self.driver.switch_to.default_content()
        self.driver.switch_to.frame(window.find_element(By.TAG_NAME, "iframe"))
        return wait_until(lambda: self.driver.find_elements(By.ID, element_id), element_id)[0]

    def shot(self, window, name):
        """A screenshot of the dialog `window`, which is headed once."""
        self.driver.switch_to.default_content()
        window.screenshot(os.path.join(SCREENSHOTS, name))
        self.assert_headed_once(window, name)

    def check_language(self, language, code):
        texts = TEXTS[language]
        self.machine = self.make_machine(language)
        # Started from its folder, as the product's shortcut starts it: pages name the skin library by
        # the language folder there.
        folder = os.path.join(self.machine.root, TRAY_FOLDER)
        tray = subprocess.Popen([os.path.join(folder, "KWZTPNUI.exe")], env=self.environment, cwd=folder)
        self.addCleanup(tray.wait)
        self.addCleanup(tray.kill)
        # Registered: the tray announced itself as the agent's interface.
        try:
            wait_until(lambda: [c for c in self.commands() if c["name"] == "UIProcessProcessXCmdMsgStruct"
                                and c["fields"][0] == 14], "the tray's registration", timeout=60.0)
        except AssertionError:
            self.fail("the tray did not register (it %s); the agent got %s; the tray log says:\n%s" % (
                "runs" if tray.poll() is None else "ended with %s" % tray.returncode,
                [c["name"] for c in self.commands()], self.tray_log()))
        self.driver.get(self.desktop())
        driver = self.driver

        # The agent finds that two allowed programs changed: an alert for each names its program;
        # Continue keeps the first (trustee action 12), Remove takes the second off the list (8) and,
        # as the machine allows samples to go by default, hands it to the researchers.
        for number, path in ((7, CHANGED_PROGRAM), (8, SECOND_PROGRAM)):
            self.machine.send("ImageChangedMsgStruct", ["item-%d" % number, "", path, "", "key-%d" % number, 1, 0, 1])
        alerts = wait_until(lambda: len(self.windows(texts["alert"])) == 2 and self.windows(texts["alert"]),
                            "two alerts")
        # The alerts stand one over the other: the person answers the upper one first.
        alerts.sort(key=lambda alert: -int(alert.value_of_css_property("z-index")))
        changes = {texts["item"]: (CHANGED_PROGRAM, "key-7", "item-7"),
                   texts["second item"]: (SECOND_PROGRAM, "key-8", "item-8")}
        shown = []
        for alert in alerts:
            item = self.enter_page(alert, "item_has_changed")
            wait_until(lambda: item.text.endswith(".exe"), "the changed program's name")
            shown.append(item.text)
        self.assertEqual(sorted(shown), sorted(changes))
        upper, lower = alerts
        self.enter_page(upper, "Continue")
        wait_until(lambda: driver.execute_script(
            "return document.getElementById('Continue') && document.getElementById('Continue').naturalWidth"),
            "the Continue button's image")
        self.shot(upper, "trusted-changed-%s.png" % code)
        click_closing(self.enter_page(upper, "Continue"))
        wait_until(lambda: len(self.windows(texts["alert"])) == 1, "the upper alert closed")
        click_closing(self.enter_page(lower, "Remove"))
        trustee = wait_until(lambda: len(self.command_named("UIProcessTrusteeXCmdMsgStruct")) == 2
                             and self.command_named("UIProcessTrusteeXCmdMsgStruct"), "both answers")
        path, key, identifier = changes[shown[0]]
        second_path, second_key, second_identifier = changes[shown[1]]
        self.assertEqual(trustee, [[12, 1, 0, 1, path, key, 0, identifier, 1, 0],
                                   [8, 1, 1, 1, second_path, second_key, 0, second_identifier, 1, 0]])
        driver.switch_to.default_content()
        wait_until(lambda: not self.windows(texts["alert"]), "the alerts closed")

        # Another program asks for the support form.
        frame = wait_until(lambda: [w["id"] for w in self.state()["windows"]
                                    if w["pid"] == tray.pid and w["title"].startswith(FRAME_TITLE_PREFIX)],
                           "the tray's frame")[0]
        posted = subprocess.run([POSTER, frame, SUPPORT_MESSAGE], env=self.environment, capture_output=True, text=True)
        self.assertEqual(posted.returncode, 0, posted.stderr)
        form = self.window(texts["form"])
        first_run = form.get_attribute("data-window")
        self.enter_page(form, "user_name").send_keys("eve@example")
        driver.find_element(By.ID, "description").send_keys("The scan stops at 40 %.")
        wait_until(lambda: driver.execute_script(
            "return document.getElementById('Enter') && document.getElementById('Enter').naturalWidth"),
            "the Enter button's image")
        self.shot(form, "support-form-%s.png" % code)
        self.enter_page(form, "Enter").click()
        driver.switch_to.default_content()
        box = wait_until(lambda: driver.find_elements(By.CSS_SELECTOR, ".box"), "the address box")[0]
        self.assertEqual(box.find_element(By.CSS_SELECTOR, ".text").text, texts["address"])
        driver.save_screenshot(os.path.join(SCREENSHOTS, "support-form-address-box-%s.png" % code))
        box.find_element(By.CSS_SELECTOR, 'button[data-button="ok"]').click()
        # The form comes back, a window of its own, with what was typed.
        form = self.window(texts["form"], other_than=first_run)
        field = self.enter_page(form, "user_name")
        wait_until(lambda: field.get_attribute("value") == "eve@example", "the typed address kept")
        self.assertEqual(driver.find_element(By.ID, "description").get_attribute("value"), "The scan stops at 40 %.")
        field.send_keys(".org")
        click_closing(driver.find_element(By.ID, "Enter"))
        self.assertEqual(self.command_named("UISubmitCustomerFolderXCmdMsgStruct")[0],
                         ["C:\\DOCUMENTS AND SETTINGS\\ALL USERS\\APPLICATION DATA\\KWZ TPN\\TPN\\log",
                          "eve@example.org", "The scan stops at 40 %."])

    def test_english(self):
        self.check_language("EN_US", "en")

    def test_german(self):
        self.check_language("DE_DE", "de")


if __name__ == "__main__":
    unittest.main()
