"""The control centre of the real tray program, seen and used in headless Chromium through the
session's desktop. The test makes a machine with the product installed (the watcher and the agent
stand-in as its services, through the installer library; the agent holds the lists of its first-start
story), starts KWZTPNUI, opens the control centre as a second start with /open does, visits the six
pages by clicking their tabs, ticks the quarantined item and restores it, and saves a screenshot of
every page, in English and in German; then, in English, the commands on the lists, the stop and start
of the agent as an administrator, and as an ordinary user, who may start it but not stop it.

    control_centre_browser_test.py OSLAYER_MACHINE HOST INSTALLER AGENT WATCHER TRAY MONITOR RESOURCES SCREENSHOTS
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

from selenium.common.exceptions import WebDriverException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

(MACHINE_TOOL, HOST, INSTALLER, AGENT, WATCHER, TRAY, MONITOR, RESOURCES, SCREENSHOTS) = sys.argv[1:10]
del sys.argv[1:10]

PRODUCT = "drive_c/Program Files/KWZ"
PRODUCT_WINDOWS = "C:\\Program Files\\KWZ"
TRAY_FOLDER = PRODUCT + "/KWZ TPN"
DATA_LOG = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/log"
AGENT_PARAMETERS = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters"
FIRST_START = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "outside", "agent",
                           "scenarios", "first-start.jsonl")
QUARANTINED = "Q-20261201-0001"
NOBODY = 65534
UI_SETTINGS = "HKLM\\SOFTWARE\\KWZ\\KWZ TPN\\TPN\\Ui"
RESTORE = 2

# What each page shows once it is filled, in each language: the proof that the tab loaded it.
TEXTS = {
    "EN_US": {"status": "Information center", "quarantined": "Items in the quarantine",
              "allowed": "These programs may run", "monitored": "watches these processes",
              "activity": "The events your protection recorded", "settings": "Remove threats automatically"},
}


class TrayMachine:
    """A machine with the product installed as its setup installs it, the agent holding its lists,
    and the tray program's folder holding one language."""

    def __init__(self, language, shutdown_password=None, more_languages=()):
        self.folder = tempfile.mkdtemp(prefix="control-centre-browser-")
        self.root = self.folder + "/m"
        self.run([MACHINE_TOOL, "create", self.root, "--windows", "6.1", "--arch", "x64"])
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
        for library in ("PanelShared.dll", language) + tuple(more_languages):
            shutil.copytree(os.path.join(RESOURCES, library), os.path.join(tray, library))
        shutil.copy(FIRST_START, os.path.join(self.root, "agent-requests.jsonl"))
        if shutdown_password:
            with open(os.path.join(self.root, "agent-requests.jsonl"), "a") as script:
                script.write(json.dumps({"op": "set-shutdown-password", "password": shutdown_password}) + "\n")
        for arguments in (("KWZTPNFilter.sys", "1", "0", "KWZ"), ("KWZTPNDriver.sys", "0", "0", "KWZ"),
                          ("KWZTPNAgent.exe", "2", "1", "KWZ", "KWZTPNAgent"), ("KWZTPNWatcher.exe", "4", "1", "KWZ")):
            self.run([HOST, INSTALLER, "installer", "install", PRODUCT_WINDOWS + "\\" + arguments[0]] + list(arguments[1:]))
        self.run([MACHINE_TOOL, "reg", self.root, "add", AGENT_PARAMETERS, "TrayTimerPeriodMs", "REG_SZ", "200"])
        if shutdown_password:
            digest = hashlib.sha1(shutdown_password.encode("utf-8")).hexdigest()
            self.run([MACHINE_TOOL, "reg", self.root, "add", AGENT_PARAMETERS + "\\Protected", "ShutdownDigest",
                      "REG_SZ", digest])
        self.reports = os.path.join(self.root, "agent-reports.jsonl")

    def give_session_to(self, uid):
        """Session 1 belongs to the account `uid` (its folder holds the desktop and the registered
        messages), which may enter the machine and write its tray log, as the product's setup lets it."""
        for folder in (self.folder, self.root):
            os.chmod(folder, 0o755)
        os.chmod(os.path.join(self.root, DATA_LOG), 0o777)
        sessions = os.path.join(self.root, "sessions")
        os.makedirs(sessions, exist_ok=True)
        os.chmod(sessions, 0o1777)
        os.makedirs(os.path.join(sessions, "1"))
        os.chmod(os.path.join(sessions, "1"), 0o700)
        os.chown(os.path.join(sessions, "1"), uid, uid)

    def run(self, command):
        done = subprocess.run(command, capture_output=True, text=True, env=getattr(self, "environment", None) or
                              dict(os.environ, OSLAYER_ROOT=self.root))
        if done.returncode != 0:
            raise AssertionError("%s failed (%d): %s %s" % (command, done.returncode, done.stdout, done.stderr))
        return done.stdout

    def commands(self):
        found = []
        if os.path.exists(self.reports):
            with open(self.reports) as reports:
                for line in reports:
                    try:
                        report = json.loads(line)
                    except ValueError:
                        continue
                    if report.get("event") == "command":
                        found.append((report.get("name"), report.get("fields")))
        return found

    def remove(self):
        subprocess.run([MACHINE_TOOL, "stop", self.root], capture_output=True)
        shutil.rmtree(self.folder, True)


class ControlCentreInBrowserTest(unittest.TestCase):

    def setUp(self):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        profile = tempfile.mkdtemp(prefix="control-centre-profile-")
        self.addCleanup(shutil.rmtree, profile, True)
        self.driver = start_browser(profile)
        self.addCleanup(self.driver.quit)

    def window(self, title):
        xpath = "//div[contains(concat(' ', @class, ' '), ' window ')][.//*[contains(@class, 'title')][text()='%s']]"
        return wait_until(lambda: self.driver.find_elements(By.XPATH, xpath % title), "the window " + title)[0]

    def in_dialog(self, title, action, what):
        """Waits until `action`, run inside the dialog's page, gives a true value, and returns it. A
        new page comes in a new frame, so the frame is looked up afresh for every try."""
        driver = self.driver

        def attempt():
            try:
                frames = self.window(title).find_elements(By.TAG_NAME, "iframe")
                if not frames:
                    return None
                driver.switch_to.frame(frames[0])
                try:
                    return action()
                finally:
                    driver.switch_to.default_content()
            except WebDriverException:
                # The frame or element went with a page that was replaced meanwhile: try again.
                driver.switch_to.default_content()
                return None
        return wait_until(attempt, what)

    def page_shows(self, title, selector, text):
        self.in_dialog(title, lambda: any(text in element.text
                                          for element in self.driver.find_elements(By.CSS_SELECTOR, selector)),
                       "the page showing " + text)

    def shoot(self, title, name):
        # The page's images and fonts settle before the picture is taken.
        self.in_dialog(title, lambda: self.driver.execute_script(
            "return document.readyState === 'complete' && Array.from(document.images).every(i => i.complete)"),
            "the page loaded")
        self.window(title).screenshot(os.path.join(SCREENSHOTS, name))

    def click_in(self, title, css):
        def click():
            found = self.driver.find_elements(By.CSS_SELECTOR, css)
            if not found:
                return False
            found[0].click()
            return True
        self.in_dialog(title, click, css)

    def answer_box(self, button):
        found = wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, '.box button[data-button="%s"]' % button),
                           "a box with " + button)[0]
        box = found.find_element(By.XPATH, "./ancestor::div[contains(concat(' ', @class, ' '), ' box ')]")
        number = box.get_attribute("data-box")
        found.click()
        wait_until(lambda: not self.driver.find_elements(By.CSS_SELECTOR, '.box[data-box="%s"]' % number),
                   "the box answered")

    def start_centre(self, language, locale, shutdown_password=None, ordinary_user=False, more_languages=()):
        """The tray program registered with the agent, the desktop in the browser and the control
        centre open on its status page; the machine. With `ordinary_user` the program runs as an
        account that is no administrator, owning session 1 as a log-on would give it."""
        machine = TrayMachine(language, shutdown_password, more_languages)
        self.addCleanup(machine.remove)
        environment = dict(machine.environment)
        if locale:
            environment["OSLAYER_USER_LOCALE"] = locale
        program = os.path.join(machine.root, TRAY_FOLDER, "KWZTPNUI.exe")
        as_user = []
        if ordinary_user:
            machine.give_session_to(NOBODY)
            as_user = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
            # The session's desktop, started here, becomes the session's account at once; the user's
            # tray could not start it where the build lies in a folder only its owner may enter.
            machine.run([MACHINE_TOOL, "desktop", machine.root])
        tray = subprocess.Popen(as_user + [program], env=environment, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.addCleanup(tray.wait)
        self.addCleanup(tray.kill)
        wait_until(lambda: ("UIProcessProcessXCmdMsgStruct", [14]) in
                   [(name, fields[:1]) for name, fields in machine.commands() if fields], "the tray's registration", 60)
        self.driver.get(machine.run([MACHINE_TOOL, "desktop", machine.root]).strip())
        subprocess.run(as_user + [program, "/open"], env=environment, check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window("KWZ TPN")
        return machine

    def check_language(self, language, locale):
        machine = self.start_centre(language, locale)
        centre = "KWZ TPN"
        suffix = "-" + language.lower()[:2] + ".png"
        texts = TEXTS.get(language)

        def visit(tab, page, marker_selector):
            if tab:
                self.click_in(centre, tab)
            if texts:
                self.page_shows(centre, marker_selector, texts[page])
            else:
                self.in_dialog(centre, lambda: self.driver.find_elements(By.CSS_SELECTOR, marker_selector), page)
            self.shoot(centre, "control-centre-" + page + suffix)

        visit(None, "status", "#InformationCenter")
        visit("#TabOptions", "settings", "#AutoremoveOptionDescription")
        visit("#TabAllowed", "allowed", "#TdAllowedTabDescription")
        visit("#TabMonitored", "monitored", "#Description")
        visit("#TabActivity", "activity", "#Description")
        visit("#TabStatus", "status", "#InformationCenter")
        visit("#TabOptions", "settings", "#AutoremoveOptionDescription")
        visit("#TabQuarantined", "quarantined", "#TabQuarantinedDescription")

        self.click_in(centre, "input[id='%s']" % QUARANTINED)
        self.click_in(centre, "#Restore")
        self.answer_box("yes")
        wait_until(lambda: any(name == "UIProcessRidXCmdMsgStruct" and fields and fields[0] == RESTORE and
                               QUARANTINED in fields for name, fields in machine.commands()),
                   "the restore sent for the ticked item", 30)
        self.driver.save_screenshot(os.path.join(SCREENSHOTS, "control-centre-desktop" + suffix))

    def sent(self, machine, name, action, value):
        """Whether the agent got command `name` with `action` first and `value` among its fields."""
        return any(got == name and fields and fields[0] == action and value in fields
                   for got, fields in machine.commands())

    def test_commands_reach_the_agent(self):
        machine = self.start_centre("EN_US", None, "control-centre-test")
        centre = "KWZ TPN"
        self.click_in(centre, "#TabOptions")
        self.click_in(centre, "#TabQuarantined")
        self.page_shows(centre, "#SortByDate", "Date")
        # The list starts newest first; the same column again turns the order.
        self.in_dialog(centre, lambda: "sort_arrow_down" in self.driver.find_element(
            By.ID, "SortByDate").get_attribute("innerHTML"), "the date column sorted newest first")
        self.click_in(centre, "#SortByDate")
        self.in_dialog(centre, lambda: "sort_arrow_up" in self.driver.find_element(
            By.ID, "SortByDate").get_attribute("innerHTML"), "the date column sorted oldest first")

        self.click_in(centre, "input[id='%s']" % QUARANTINED)
        self.click_in(centre, "#SubmitQuarantined")
        self.answer_box("ok")
        wait_until(lambda: self.sent(machine, "UIProcessRidXCmdMsgStruct", 11, QUARANTINED), "the submission sent", 30)

        self.click_in(centre, "#TabAllowed")
        self.page_shows(centre, "#trustees_table", "phototool.exe")
        self.click_in(centre, "input[id='T-0002']")
        self.click_in(centre, "#DeleteAllowed")
        self.answer_box("yes")
        wait_until(lambda: self.sent(machine, "UIProcessTrusteeXCmdMsgStruct", 8, "T-0002"),
                   "the allowed item's removal sent", 30)
        # The page is filled again without the item before the next tab is clicked.
        self.in_dialog(centre, lambda: "acmebackup.exe" in self.driver.find_element(By.ID, "trustees_table").text and
                       "phototool.exe" not in self.driver.find_element(By.ID, "trustees_table").text,
                       "the allowed list without the removed item")
        self.click_in(centre, "#DeleteAllAllowed")
        self.answer_box("yes")
        wait_until(lambda: self.sent(machine, "UIProcessTrusteeXCmdMsgStruct", 8, "T-0001"),
                   "the last allowed item's removal sent", 30)
        self.in_dialog(centre, lambda: "acmebackup.exe" not in self.driver.find_element(By.ID, "trustees_table").text,
                       "an empty allowed list")

        self.click_in(centre, "#TabMonitored")
        self.page_shows(centre, "#processes_table", "updater.exe")
        self.click_in(centre, "input[id='2816']")
        self.click_in(centre, "#Stop")
        self.answer_box("yes")
        wait_until(lambda: self.sent(machine, "UIProcessProcessXCmdMsgStruct", 5, 2816), "the stop sent", 30)
        self.in_dialog(centre, lambda: "acmebackup.exe" not in self.driver.find_element(By.ID, "processes_table").text,
                       "the stopped process gone from the table")
        self.click_in(centre, "input[id='3104']")
        self.click_in(centre, "input[id='1432']")
        self.click_in(centre, "#Quarantine")
        self.answer_box("yes")
        # The protected process is named in the box that says what was not quarantined.
        box = wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, ".box .text"), "the refusal")[0]
        self.assertIn("explorer.exe", box.text)
        self.answer_box("ok")
        wait_until(lambda: self.sent(machine, "UIProcessProcessXCmdMsgStruct", 7, 3104), "the quarantine sent", 30)
        self.assertFalse(self.sent(machine, "UIProcessProcessXCmdMsgStruct", 7, 1432), "nothing for a protected process")

        self.click_in(centre, "#TabStatus")
        self.click_in(centre, "#StopAgent")
        self.answer_box("yes")
        wait_until(lambda: any(name == "ShutdownXCmdMsgStruct" for name, _ in machine.commands()),
                   "the shutdown sent", 30)
        # Stopping at once; stopped, with the start button, once the frame's timer sees the service end.
        self.page_shows(centre, "#protection_status_top", "stopp")
        self.in_dialog(centre, lambda: self.driver.find_elements(By.ID, "StartAgent"), "the start button")
        # The watcher starts the agent again; the tray registers with it once more.
        registrations = len([1 for name, fields in machine.commands() if name == "UIStatusXCmdMsgStruct" and fields[:1] == [1]])
        self.click_in(centre, "#StartAgent")
        wait_until(lambda: len([1 for name, fields in machine.commands()
                                if name == "UIStatusXCmdMsgStruct" and fields[:1] == [1]]) > registrations,
                   "the tray registered with the started agent", 60)
        self.page_shows(centre, "#protection_status_top", "Your computer is protected")

    def test_an_ordinary_user_cannot_stop_the_agent_but_can_start_it(self):
        machine = self.start_centre("EN_US", None, "control-centre-test", ordinary_user=True)
        centre = "KWZ TPN"
        self.click_in(centre, "#StopAgent")
        box = wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, ".box .text"), "the refusal")[0]
        self.assertEqual(box.text, "Only an administrator can stop the protection service.")
        self.answer_box("ok")
        self.assertFalse(any(name == "ShutdownXCmdMsgStruct" for name, _ in machine.commands()))

        # An administrator stops the agent; the person starts it again through the watcher.
        registrations = len([1 for name, fields in machine.commands() if name == "UIStatusXCmdMsgStruct" and fields[:1] == [1]])
        machine.run([AGENT, "--request", json.dumps({"op": "stop"})])
        self.in_dialog(centre, lambda: self.driver.find_elements(By.ID, "StartAgent"), "the start button")
        self.click_in(centre, "#StartAgent")
        wait_until(lambda: len([1 for name, fields in machine.commands()
                                if name == "UIStatusXCmdMsgStruct" and fields[:1] == [1]]) > registrations,
                   "the tray registered with the started agent", 60)
        self.page_shows(centre, "#protection_status_top", "Your computer is protected")

    def test_a_new_language_is_saved_and_the_agent_restarts_to_use_it(self):
        machine = self.start_centre("EN_US", None, "control-centre-test", more_languages=("DE_DE",))
        centre = "KWZ TPN"
        self.click_in(centre, "#TabOptions")
        self.in_dialog(centre, lambda: self.driver.find_elements(By.CSS_SELECTOR, "select[name='languageSelect']"),
                       "the language choice")

        def choose_german():
            self.driver.execute_script(
                "const s = document.querySelector(\"select[name='languageSelect']\"); s.value = 'DE_DE';"
                "s.dispatchEvent(new Event('change', {bubbles: true}));")
            return True
        self.in_dialog(centre, choose_german, "German chosen")
        registrations = len([1 for name, fields in machine.commands() if name == "UIStatusXCmdMsgStruct" and fields[:1] == [1]])
        self.click_in(centre, "#SaveSettings")
        box = wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, ".box .text"), "the restart question")[0]
        # The program speaks the new language as soon as the setting is saved.
        self.assertIn("muss neu starten, um die neue Sprache zu verwenden", box.text)
        self.answer_box("yes")
        wait_until(lambda: any(name == "ShutdownXCmdMsgStruct" for name, _ in machine.commands()), "the shutdown", 30)
        wait_until(lambda: len([1 for name, fields in machine.commands()
                                if name == "UIStatusXCmdMsgStruct" and fields[:1] == [1]]) > registrations,
                   "the tray registered with the restarted agent", 60)
        self.click_in(centre, "#TabStatus")
        self.page_shows(centre, "#protection_status_top", "Ihr Computer ist gesch")
        self.assertEqual(machine.run([MACHINE_TOOL, "reg", machine.root, "query", UI_SETTINGS, "LanguageLocale"]).split()[-1],
                         "DE_DE")

    def test_english(self):
        self.check_language("EN_US", None)

    def test_german(self):
        self.check_language("DE_DE", "0407")


if __name__ == "__main__":
    unittest.main()
