"""The notification toast and the agent-state alerts of the real tray program, seen and used in
headless Chromium through the session's desktop. The test makes a machine with the product installed
(the watcher and the agent stand-in as its services, through the installer library), starts KWZTPNUI
in English and then in German, has the agent send a notification, a restart request, a removal start
and a shutdown detection, presses OK in the toast, "Remind me later" in the restart alert and Shut down
in the shutdown alert (the agent accepts the protected authorisation), and saves a screenshot of every
dialog in both languages. An ordinary user's Shut down is refused with a box and reaches no agent.

    agent_state_browser_test.py OSLAYER_MACHINE HOST INSTALLER AGENT WATCHER TRAY MONITOR RESOURCES SCREENSHOTS
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "oslayer", "desktop-web"))
from browser_view_support import start_browser, wait_until  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

(MACHINE_TOOL, HOST, INSTALLER, AGENT, WATCHER, TRAY, MONITOR, RESOURCES, SCREENSHOTS) = sys.argv[1:10]
del sys.argv[1:10]

PRODUCT = "drive_c/Program Files/KWZ"
PRODUCT_WINDOWS = "C:\\Program Files\\KWZ"
TRAY_FOLDER = PRODUCT + "/KWZ TPN"
DATA_LOG = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/log"
AGENT_PARAMETERS = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters"
PASSWORD = "browser-test"
NOBODY = "65534"

TEXTS = {
    "EN_US": {"toast": "KWZ TPN", "restart": "Restart needed", "removal": "Removing a threat",
              "shutdown": "Protection service stopped", "title": "Scan finished",
              "body": "<p>No threats were found. <span id=\"mirel_custom_link\" customHRef=\"https://example.com/\" "
                      "class=\"msgLink\">Details</span></p>"},
    "DE_DE": {"toast": "KWZ TPN", "restart": "Neustart erforderlich", "removal": "Bedrohung wird entfernt",
              "shutdown": "Schutzdienst beendet", "title": "Prüfung abgeschlossen",
              "body": "<p>Es wurden keine Bedrohungen gefunden. <span id=\"mirel_custom_link\" "
                      "customHRef=\"https://example.com/\" class=\"msgLink\">Einzelheiten</span></p>"},
}


class TrayMachine:
    """A machine with the product installed as its setup installs it, and the tray program's folder
    holding one language."""

    def __init__(self, language):
        self.folder = tempfile.mkdtemp(prefix="tray-browser-")
        self.root = self.folder + "/m"
        self.run([MACHINE_TOOL, "create", self.root, "--windows", "5.1", "--arch", "x86"])
        self.environment = dict(os.environ, OSLAYER_ROOT=self.root, OSLAYER_SESSION="1")
        product = os.path.join(self.root, PRODUCT)
        tray = os.path.join(self.root, TRAY_FOLDER)
        os.makedirs(tray)
        os.makedirs(os.path.join(self.root, DATA_LOG))
        shutil.copy(AGENT, os.path.join(product, "KWZTPNAgent.exe"))
        shutil.copy(WATCHER, os.path.join(product, "KWZTPNWatcher.exe"))
        os.symlink(TRAY, os.path.join(tray, "KWZTPNUI.exe"))
        os.symlink(MONITOR, os.path.join(tray, "KWZTPNMonitor.exe"))
        # Copies, not links: an ordinary user's tray reads them, and the source tree may lie in a
        # folder only its owner may enter.
        for library in ("PanelShared.dll", language):
            shutil.copytree(os.path.join(RESOURCES, library), os.path.join(tray, library))
        with open(os.path.join(self.root, "agent-requests.jsonl"), "w") as script:
            script.write(json.dumps({"op": "set-shutdown-password", "password": PASSWORD}) + "\n")
        # On 32-bit Windows the agent's drivers stand on the shim loader.
        for arguments in (("KWZTPNShim.sys", "5", "0", "KWZ"), ("KWZTPNFilter.sys", "1", "0", "KWZ"), ("KWZTPNDriver.sys", "0", "0", "KWZ"),
                          ("KWZTPNAgent.exe", "2", "1", "KWZ", "KWZTPNAgent"), ("KWZTPNWatcher.exe", "4", "1", "KWZ")):
            self.run([HOST, INSTALLER, "installer", "install", PRODUCT_WINDOWS + "\\" + arguments[0]] + list(arguments[1:]))
        self.run([MACHINE_TOOL, "reg", self.root, "add", AGENT_PARAMETERS, "TrayTimerPeriodMs", "REG_SZ", "200"])
        # The setup keeps the tray's shutdown authorisation where only administrators read it.
        self.run([MACHINE_TOOL, "reg", self.root, "add-guarded", AGENT_PARAMETERS + "\\Protected", "ShutdownDigest",
                  "REG_SZ", hashlib.sha1(PASSWORD.encode()).hexdigest()])
        self.reports = os.path.join(self.root, "agent-reports.jsonl")

    def run(self, command):
        done = subprocess.run(command, capture_output=True, text=True, env=getattr(self, "environment", None) or
                              dict(os.environ, OSLAYER_ROOT=self.root))
        if done.returncode != 0:
            raise AssertionError("%s failed (%d): %s %s" % (command, done.returncode, done.stdout, done.stderr))
        return done.stdout

    def give_session_to_ordinary_user(self):
        """Session 1 becomes an ordinary user's, whose tray may enter the machine and write its log."""
        for folder in (self.folder, self.root):
            os.chmod(folder, 0o755)
        os.chmod(os.path.join(self.root, DATA_LOG), 0o777)
        sessions = os.path.join(self.root, "sessions")
        os.makedirs(sessions, exist_ok=True)
        os.chmod(sessions, 0o1777)
        os.mkdir(os.path.join(sessions, "1"), 0o700)
        os.chown(os.path.join(sessions, "1"), int(NOBODY), int(NOBODY))

    def send(self, message, fields=()):
        self.run([AGENT, "--request", json.dumps({"op": "send", "message": message, "fields": list(fields)})])

    def reports_of(self, event):
        found = []
        if os.path.exists(self.reports):
            with open(self.reports) as reports:
                for line in reports:
                    try:
                        report = json.loads(line)
                    except ValueError:
                        continue
                    if report.get("event") == event:
                        found.append(report)
        return found

    def commands(self):
        return [(report.get("name"), report.get("fields")) for report in self.reports_of("command")]

    def remove(self):
        subprocess.run([MACHINE_TOOL, "stop", self.root], capture_output=True)
        shutil.rmtree(self.folder, True)


class AgentStateAlertsInBrowserTest(unittest.TestCase):

    def setUp(self):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        profile = tempfile.mkdtemp(prefix="tray-browser-profile-")
        self.addCleanup(shutil.rmtree, profile, True)
        self.driver = start_browser(profile)
        self.addCleanup(self.driver.quit)

    def window(self, title):
        xpath = "//div[contains(concat(' ', @class, ' '), ' window ')][.//*[contains(@class, 'title')][text()='%s']]"
        return wait_until(lambda: self.driver.find_elements(By.XPATH, xpath % title), "the window " + title)[0]

    def gone(self, title):
        xpath = "//div[contains(concat(' ', @class, ' '), ' window ')][.//*[contains(@class, 'title')][text()='%s']]"
        wait_until(lambda: not self.driver.find_elements(By.XPATH, xpath % title), "the window %s gone" % title)

    def in_dialog(self, window, action):
        """Runs `action` inside the dialog's page once its page is there."""
        driver = self.driver
        driver.switch_to.frame(wait_until(lambda: window.find_elements(By.TAG_NAME, "iframe"), "the dialog's frame")[0])
        try:
            return action()
        finally:
            driver.switch_to.default_content()

    def shoot(self, window, name):
        # The page's images and fonts settle before the picture is taken.
        self.in_dialog(window, lambda: wait_until(lambda: self.driver.execute_script(
            "return document.readyState === 'complete' && Array.from(document.images).every(i => i.complete)"),
            "the page loaded"))
        window.screenshot(os.path.join(SCREENSHOTS, name))

    def click_in(self, window, css):
        def click():
            wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, css), css)[0].click()
        self.in_dialog(window, click)

    def expect(self, condition, what):
        """Waits for `condition`; a screenshot of the desktop shows what there was when it never came."""
        try:
            wait_until(condition, what)
        except AssertionError:
            self.driver.save_screenshot(os.path.join(SCREENSHOTS, "agent-state-failed.png"))
            raise

    def start_tray(self, machine, locale=None, user=None):
        """The tray program in session 1, registered with the agent, and its desktop in the browser."""
        environment = dict(machine.environment)
        if locale:
            environment["OSLAYER_USER_LOCALE"] = locale
        command = [os.path.join(machine.root, TRAY_FOLDER, "KWZTPNUI.exe")]
        if user:
            command = ["setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups"] + command
            # The session's desktop, started here, becomes the session's account at once; the user's
            # tray could not start it where the build lies in a folder only its owner may enter.
            machine.run([MACHINE_TOOL, "desktop", machine.root])
        tray = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(tray.wait)
        self.addCleanup(tray.kill)
        wait_until(lambda: ("UIProcessProcessXCmdMsgStruct", [14]) in
                   [(name, fields[:1]) for name, fields in machine.commands() if fields], "the tray's registration", 60)
        self.driver.get(machine.run([MACHINE_TOOL, "desktop", machine.root]).strip())

    def check_language(self, language, locale):
        texts = TEXTS[language]
        machine = TrayMachine(language)
        self.addCleanup(machine.remove)
        self.start_tray(machine, locale)
        suffix = "-" + language.lower()[:2] + ".png"

        machine.send("NotificationMsgStruct", [0x03, "agent-browser", texts["title"], texts["body"], 0, 0, 320, 110, 0])
        toast = self.window(texts["toast"])
        self.shoot(toast, "toast" + suffix)
        self.click_in(toast, "#Ok")
        self.expect(lambda: ("UIProcessNotificationXCmdMsgStruct", ["agent-browser", 1]) in machine.commands(),
                    "the acknowledgement")
        self.gone(texts["toast"])

        machine.send("RIDRemoveStartedMsgStruct")
        self.shoot(self.window(texts["removal"]), "removal-in-progress" + suffix)
        machine.send("RebootRequiredMsgStruct")
        self.gone(texts["removal"])
        restart = self.window(texts["restart"])
        self.shoot(restart, "restart-needed" + suffix)
        self.click_in(restart, "#RemindLater")
        self.expect(lambda: any(name == "UIRebootLaterXCmdMsgStruct" for name, _ in machine.commands()),
                    "remind me later told to the agent")
        self.gone(texts["restart"])

        machine.send("AgentShutdownDetectedMsgStruct")
        shutdown = self.window(texts["shutdown"])
        self.shoot(shutdown, "shutdown-detected" + suffix)
        self.driver.save_screenshot(os.path.join(SCREENSHOTS, "agent-state-desktop" + suffix))

        # An administrator's Shutdown carries the protected authorisation, which the agent accepts.
        self.click_in(shutdown, "#Shutdown")
        self.expect(lambda: any(report.get("name") == "ShutdownXCmdMsgStruct" and report.get("passwordOk")
                                for report in machine.reports_of("command")), "the agent shut down")
        self.gone(texts["shutdown"])

    def test_english(self):
        self.check_language("EN_US", None)

    def test_german(self):
        self.check_language("DE_DE", "0407")

    def test_an_ordinary_users_shutdown_is_refused(self):
        machine = TrayMachine("EN_US")
        self.addCleanup(machine.remove)
        machine.give_session_to_ordinary_user()
        self.start_tray(machine, user=NOBODY)
        machine.send("AgentShutdownDetectedMsgStruct")
        shutdown = self.window(TEXTS["EN_US"]["shutdown"])
        self.click_in(shutdown, "#Shutdown")
        box = wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, ".box"), "the refusal")[0]
        self.assertEqual(box.find_element(By.CSS_SELECTOR, ".text").text,
                         "Only an administrator can stop the protection service.")
        self.driver.save_screenshot(os.path.join(SCREENSHOTS, "shutdown-refused-en.png"))
        box.find_element(By.CSS_SELECTOR, 'button[data-button="ok"]').click()
        wait_until(lambda: not self.driver.find_elements(By.CSS_SELECTOR, ".box"), "the box answered")
        self.window(TEXTS["EN_US"]["shutdown"])
        self.assertFalse(any(name == "ShutdownXCmdMsgStruct" for name, _ in machine.commands()))


if __name__ == "__main__":
    unittest.main()
