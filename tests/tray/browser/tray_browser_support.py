"""What the tray's browser tests share: a throw-away machine with the product installed as its setup
installs it (the watcher and the agent stand-in as services, through the installer library), the tray
program's folder holding the languages asked for, the tray started in session 1 (as an ordinary user
when asked) and the agent's reports read back."""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from collections import namedtuple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "oslayer", "desktop-web"))
from browser_view_support import start_browser, wait_until  # noqa: E402

from selenium.common.exceptions import (  # noqa: E402
    ElementClickInterceptedException, NoSuchElementException, StaleElementReferenceException, WebDriverException)
from selenium.webdriver.common.by import By  # noqa: E402

PRODUCT = "drive_c/Program Files/KWZ"
PRODUCT_WINDOWS = "C:\\Program Files\\KWZ"
TRAY_FOLDER = PRODUCT + "/KWZ TPN"
DATA_LOG = "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/log"
# The product's configuration lies in the machine's common application data folder.
DATA_CONFIG = {"5": "drive_c/Documents and Settings/All Users/Application Data/KWZ TPN/TPN/config",
               "6": "drive_c/ProgramData/KWZ TPN/TPN/config"}
AGENT_PARAMETERS = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters"

# The built programs and the resource libraries a machine is made of.
Programs = namedtuple("Programs", "machine_tool host installer agent watcher tray monitor resources")


def click_closing(element):
    """Clicks `element` of a dialog's page. A control that closes its dialog can take the page's frame
    away before the browser has reported the click done ("target frame detached"): the click was
    made, and what the test waits for next tells whether it did its work."""
    try:
        element.click()
    except WebDriverException as failure:
        if "target frame detached" not in str(failure.msg):
            raise


def programs_from_arguments():
    """(Programs, screenshot folder) from the command line `OSLAYER_MACHINE HOST INSTALLER AGENT WATCHER
    TRAY MONITOR RESOURCES SCREENSHOTS`, which are taken off it so that unittest sees only its own."""
    values = sys.argv[1:10]
    del sys.argv[1:10]
    return Programs(*values[:8]), values[8]


def read_reports(path, event):
    """The agent's reports of `event` in the file at `path`; a line still being written is passed over."""
    found = []
    if os.path.exists(path):
        with open(path, encoding="utf-8") as reports:
            for line in reports:
                try:
                    report = json.loads(line)
                except ValueError:
                    continue
                if report.get("event") == event:
                    found.append(report)
    return found


def install_product_services(host, installer, environment, folder, arch):
    """The product's drivers and services installed from the Windows folder `folder` by the installer
    library, as the setup installs them: the agent depends on the activity monitor driver, that on its
    filter, and on 32-bit Windows that on the shim loader; drivers are states only in the machine."""
    services = (("KWZTPNShim.sys", "5", "0", "KWZ"),) if arch == "x86" else ()
    services += (("KWZTPNFilter.sys", "1", "0", "KWZ"), ("KWZTPNDriver.sys", "0", "0", "KWZ"),
                 ("KWZTPNAgent.exe", "2", "1", "KWZ", "KWZTPNAgent"), ("KWZTPNWatcher.exe", "4", "1", "KWZ"))
    for image, *arguments in services:
        done = subprocess.run([host, installer, "installer", "install", folder + "\\" + image] + arguments,
                              env=environment, capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("installer install %s: %s %s" % (image, done.stdout, done.stderr))


class TrayMachine:
    """A machine with the product installed as its setup installs it, and the tray program's folder
    holding `language` and `more_languages`. The agent first runs the requests of `script` (a file),
    then sets `shutdown_password`, whose digest the setup keeps in the agent's protected parameters
    (`guarded`: where only administrators read it). With `config` (the build's enciphered sample
    configuration folder) the product's configuration files are installed as the setup installs them."""

    def __init__(self, programs, language, prefix, windows, arch, script=None, shutdown_password=None,
                 guarded=False, more_languages=(), config=None):
        self.programs = programs
        self.folder = tempfile.mkdtemp(prefix=prefix)
        self.root = self.folder + "/m"
        self.as_user = []
        self.run([programs.machine_tool, "create", self.root, "--windows", windows, "--arch", arch])
        self.environment = dict(os.environ, OSLAYER_ROOT=self.root, OSLAYER_SESSION="1")
        product = os.path.join(self.root, PRODUCT)
        tray = os.path.join(self.root, TRAY_FOLDER)
        os.makedirs(tray)
        os.makedirs(os.path.join(self.root, DATA_LOG))
        if config:
            shutil.copytree(config, os.path.join(self.root, DATA_CONFIG[windows.split(".")[0]]))
        shutil.copy(programs.agent, os.path.join(product, "KWZTPNAgent.exe"))
        shutil.copy(programs.watcher, os.path.join(product, "KWZTPNWatcher.exe"))
        os.symlink(programs.tray, os.path.join(tray, "KWZTPNUI.exe"))
        os.symlink(programs.monitor, os.path.join(tray, "KWZTPNMonitor.exe"))
        # Copies, not links: an ordinary user's tray reads them, and the source tree may lie in a
        # folder only its owner may enter.
        for library in ("PanelShared.dll", language) + tuple(more_languages):
            shutil.copytree(os.path.join(programs.resources, library), os.path.join(tray, library))
        requests = os.path.join(self.root, "agent-requests.jsonl")
        if script:
            shutil.copy(script, requests)
        if shutdown_password:
            with open(requests, "a") as lines:
                lines.write(json.dumps({"op": "set-shutdown-password", "password": shutdown_password}) + "\n")
        install_product_services(programs.host, programs.installer, self.environment, PRODUCT_WINDOWS, arch)
        self.run([programs.machine_tool, "reg", self.root, "add", AGENT_PARAMETERS, "TrayTimerPeriodMs", "REG_SZ", "200"])
        if shutdown_password:
            self.run([programs.machine_tool, "reg", self.root, "add-guarded" if guarded else "add",
                      AGENT_PARAMETERS + "\\Protected", "ShutdownDigest", "REG_SZ",
                      hashlib.sha1(shutdown_password.encode("utf-8")).hexdigest()])
        self.reports = os.path.join(self.root, "agent-reports.jsonl")

    def run(self, command):
        done = subprocess.run(command, capture_output=True, text=True, env=getattr(self, "environment", None) or
                              dict(os.environ, OSLAYER_ROOT=self.root))
        if done.returncode != 0:
            raise AssertionError("%s failed (%d): %s %s" % (command, done.returncode, done.stdout, done.stderr))
        return done.stdout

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

    def start_tray(self, test, locale=None, user=None):
        """The tray program in session 1, registered with the agent, ended when `test` is; the address
        of the session's desktop. With `user` (a uid) the tray runs as that ordinary account, owning
        session 1 as a log-on would give it."""
        self.tray_environment = dict(self.environment)
        if locale:
            self.tray_environment["OSLAYER_USER_LOCALE"] = locale
        if user is not None:
            self.give_session_to(user)
            self.as_user = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups"]
            # The session's desktop, started here, becomes the session's account at once; the user's
            # tray could not start it where the build lies in a folder only its owner may enter.
            self.run([self.programs.machine_tool, "desktop", self.root])
        tray = subprocess.Popen(self.as_user + [self.tray_program()], env=self.tray_environment,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        test.addCleanup(tray.wait)
        test.addCleanup(tray.kill)
        wait_until(lambda: ("UIProcessProcessXCmdMsgStruct", [14]) in
                   [(name, fields[:1]) for name, fields in self.commands() if fields], "the tray's registration", 60)
        return self.run([self.programs.machine_tool, "desktop", self.root]).strip()

    def start_tray_again(self, *arguments):
        """A second start of the tray program, as the same account, with `arguments`."""
        subprocess.run(self.as_user + [self.tray_program()] + list(arguments), env=self.tray_environment, check=True,
                       timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def tray_program(self):
        return os.path.join(self.root, TRAY_FOLDER, "KWZTPNUI.exe")

    def send(self, message, fields=()):
        self.run([self.programs.agent, "--request",
                  json.dumps({"op": "send", "message": message, "fields": list(fields)})])

    def reports_of(self, event):
        return read_reports(self.reports, event)

    def commands(self):
        return [(report.get("name"), report.get("fields")) for report in self.reports_of("command")]

    def product_log(self, last_characters=None):
        """The product's logs on the machine, each after its name, with at most `last_characters` of
        each."""
        folder = os.path.join(self.root, DATA_LOG)
        text = ""
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as log:
                content = log.read()
            text += name + ":\n" + (content[-last_characters:] if last_characters else content)
        return text

    def remove(self):
        subprocess.run([self.programs.machine_tool, "stop", self.root], capture_output=True)
        shutil.rmtree(self.folder, True)


class DesktopInBrowserTest(unittest.TestCase):
    """A test that sees the session's desktop in headless Chromium, with a profile of its own; its
    screenshots go to `screenshots`."""

    screenshots = None
    profile_prefix = "tray-browser-profile-"
    # The desktop as it was when a wait gave up, for the person who looks into it.
    failure_screenshot = "tray-browser-failed.png"

    def setUp(self):
        os.makedirs(self.screenshots, exist_ok=True)
        profile = tempfile.mkdtemp(prefix=self.profile_prefix)
        self.addCleanup(shutil.rmtree, profile, True)
        self.driver = start_browser(profile)
        self.addCleanup(self.driver.quit)

    def windows_titled(self, title):
        """The desktop's windows named `title` (their caption, whether the desktop draws a title bar or
        not), now."""
        xpath = "//div[contains(concat(' ', @class, ' '), ' window ')][@aria-label='%s']"
        return self.driver.find_elements(By.XPATH, xpath % title)

    def window(self, title):
        return wait_until(lambda: self.windows_titled(title), "the window " + title)[0]

    def until(self, condition, what, timeout=20.0):
        """What `condition` gives once it is true; a screenshot of the desktop when it never is."""
        try:
            return wait_until(condition, what, timeout)
        except AssertionError:
            self.driver.switch_to.default_content()
            self.driver.save_screenshot(os.path.join(self.screenshots, self.failure_screenshot))
            raise

    def shown_windows(self, title):
        """The windows with this caption that show their page's frame, now; none while one of them
        goes (look again)."""
        try:
            return [window for window in self.windows_titled(title) if window.find_elements(By.TAG_NAME, "iframe")]
        except StaleElementReferenceException:
            return []

    def shown_window(self, title, timeout=60.0):
        """The window with this caption once it shows its page's frame."""
        return self.until(lambda: self.shown_windows(title), "the window " + title, timeout)[0]

    def gone(self, title):
        self.until(lambda: not self.windows_titled(title), "the window %s gone" % title, 30.0)

    def raise_window(self, window):
        """Brings the window on top of the others, as a person does before pressing one of its
        buttons: a click on its title in the bar the desktop draws for it, or, where the page heads
        itself, the window is already the foreground one or another window covers its title, on its
        button in the taskbar."""
        titles = [title for title in window.find_elements(By.CSS_SELECTOR, ".caption .title") if title.is_displayed()]
        if titles and "foreground" not in (window.get_attribute("class") or "").split():
            try:
                titles[0].click()
                return
            except ElementClickInterceptedException:
                pass
        name = window.get_attribute("aria-label")
        for task in self.driver.find_elements(By.CSS_SELECTOR, "#tasks .task"):
            if task.text == name:
                task.click()
                return

    def in_page(self, window, action, what="the page's elements"):
        """What `action` gives inside the window's page once it is true: the page has loaded when
        `action` finds what it needs. An element `action` asks for that is not there yet, or that the
        page replaced meanwhile, means the page is still coming: it tries again. A click that another
        window covers (one the program opened meanwhile, or one it just closed, which leaves the
        browser's view a moment later) is tried again once the person has raised the window."""
        frame = self.until(lambda: window.find_elements(By.TAG_NAME, "iframe"), "the window's page")[0]

        def attempt():
            try:
                return action()
            except (NoSuchElementException, StaleElementReferenceException):
                return None
            except ElementClickInterceptedException:
                self.driver.switch_to.default_content()
                try:
                    self.raise_window(window)
                except (StaleElementReferenceException, ElementClickInterceptedException):
                    pass  # the window or its button changed meanwhile: the next attempt looks again
                self.driver.switch_to.frame(frame)
                return None
        self.driver.switch_to.frame(frame)
        try:
            return self.until(attempt, what)
        finally:
            self.driver.switch_to.default_content()

    def click_in(self, window, css):
        """Clicks the first element matching `css` in the window's page, once there is one."""
        def click():
            found = self.driver.find_elements(By.CSS_SELECTOR, css)
            if found:
                click_closing(found[0])
            return bool(found)
        self.in_page(window, click, css)

    def shoot(self, window, name, headed=True):
        """A screenshot of `window` named `name`, once its page has loaded with every image; then, for
        a dialog (`headed`), the check that it is headed once."""
        self.in_page(window, lambda: self.driver.execute_script(
            "return document.readyState === 'complete' && "
            "Array.from(document.images).every(function (i) { return i.complete && i.naturalWidth > 0; })"),
            "the page and its images")
        window.screenshot(os.path.join(self.screenshots, name))
        if headed:
            self.assert_headed_once(window, name)

    def assert_headed_once(self, window, what):
        """The window's title is drawn once, either in the title bar the desktop draws for a window
        whose style asks for one or in the page's own header, never in both, and no heading of the
        page repeats it; and the window has exactly one close control, the title bar's or the
        header's."""
        name = window.get_attribute("aria-label")
        shown = [element.text.strip() for element in window.find_elements(By.CSS_SELECTOR, ".caption .title")
                 if element.is_displayed()]
        closes = [element.text for element in window.find_elements(By.CSS_SELECTOR, ".caption .close")
                  if element.is_displayed()]
        page = self.in_page(window, lambda: self.driver.execute_script(
            "const seen = e => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';"
            "const texts = s => [...document.querySelectorAll(s)].filter(seen).map(e => e.textContent.trim());"
            "return {titles: texts('.header .title'), closes: texts('.header [role=button]'),"
            " headings: texts('h1, h2, .subtitle, .Subtitle')};"), "the page's header")
        self.assertEqual(shown + page["titles"], [name], "%s: titles drawn: %s by the desktop, %s by the page"
                         % (what, shown, page["titles"]))
        self.assertNotIn(name, page["headings"], "%s: the page's headings repeat the title" % what)
        self.assertEqual(len(closes + page["closes"]), 1, "%s: close controls: %s by the desktop, %s by the page"
                         % (what, closes, page["closes"]))
