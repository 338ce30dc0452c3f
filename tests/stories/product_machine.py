"""The product as a person meets it, in a throw-away machine: installed as its setup installs it
(scripts/install-product: the agent stand-in and the watcher as services, the tray program with its
libraries, monitor, help viewer and browser), the tray program started in a session as an ordinary
user (scripts/start-tray), and a person at that session's desktop in headless Chromium (the demo's
person, scripts/demo-person.py). Everything started here ends with the machine, by pid.
"""
import importlib.util
import json
import os
import pwd
import shlex
import shutil
import subprocess
import tempfile
import types
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPTS = os.path.join(SOURCE, "scripts")
SCENARIOS = os.path.join(SOURCE, "outside", "agent", "scenarios")


def _demo_person():
    spec = importlib.util.spec_from_file_location("demo_person", os.path.join(SCRIPTS, "demo-person.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


demo_person = _demo_person()
StepFailed = demo_person.StepFailed
wait_until = demo_person.wait_until
OPEN_COMMAND, EXIT_COMMAND = demo_person.OPEN_COMMAND, demo_person.EXIT_COMMAND
SETTINGS_KEY = demo_person.SETTINGS_KEY
# What the icon's tooltip says in English, the language the stories' trays start in.
RUNNING_TOOLTIP = "KWZ TPN - protection is active"
STOPPED_TOOLTIP = "KWZ TPN - the protection service is not running"

# The stories' own shutdown password: the agent is told it, the tray gets its digest.
PASSWORD = "story-shutdown-4b1e"
# The frame checks the agent this often (milliseconds) instead of every 2 seconds, so that a story
# waits less for what the frame's timer notices.
TIMER_PERIOD_MS = "250"
AGENT_PARAMETERS_KEY = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\KWZTPNAgent\\Parameters"
STATUS_COMMAND, PROCESS_COMMAND = "UIStatusXCmdMsgStruct", "UIProcessProcessXCmdMsgStruct"
# Session change events the desktop reports (WTS_SESSION_LOGON).
SESSION_LOGON = 5


class Tray:
    """One user's tray program in one session, and the person at that session's desktop."""

    def __init__(self, product, session, uid, screenshots):
        self.product = product
        self.session = session
        self.uid = uid
        self.process = subprocess.Popen([os.path.join(SCRIPTS, "start-tray"), product.folder, str(session), str(uid)],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        env=dict(os.environ, BUILD=product.build))
        self.options = types.SimpleNamespace(
            machine=product.folder, tool=product.tool, agent=product.layout["AGENT"], story=None,
            screenshots=screenshots, session=session, tray_uid=uid, tray_pid=self.process.pid)
        self.desktop = demo_person.Machine(self.options)
        self.person = None

    def wait_until_protected(self):
        """Until the tray has made the session its user's and its icon says protection is active."""
        demo_person.wait_for_tray(self.options)

    def see(self):
        """The person opens the session's desktop in headless Chromium."""
        self.person = demo_person.Person(self.desktop, self.options)
        return self.person

    def menu_texts(self):
        items = self.person.open_menu()
        self.person.close_menu()
        return [text for _, text in items]

    def window_titled(self, title, what=None):
        """The id of the shown window named `title` (its caption, drawn or not), once its page has loaded."""
        person = self.person

        def find():
            for window in person.by_css(".window"):
                if window.get_attribute("aria-label") == title and person.by_css("iframe", window):
                    return window.get_attribute("data-window")
            return None
        return self.loaded(person.fresh(find, what or "the window " + title))

    def dialog(self, css, what):
        """The id of the shown dialog whose page has an element matching `css`, once its page has loaded."""
        return self.loaded(self.person.dialog(css, what))

    def loaded(self, identity):
        """The dialog's page has loaded, its script and its images with it, as a person sees it before
        they act: a click that came before the page's script would be the browser's, not the page's."""
        person = self.person

        def complete():
            return person.driver.execute_script(
                "return document.readyState === 'complete' && "
                "Array.from(document.images).every(function (i) { return i.complete; })")
        person.fresh(lambda: person.in_page(identity, complete), "the page of window %s to load" % identity)
        return identity

    def page_shows(self, identity, css, text):
        """Until the element matching `css` in the dialog's page holds `text`."""
        self.person.fresh(lambda: text in (self.person.text_in(identity, css) or ""), "%s to show %r" % (css, text))

    def commands(self):
        """The commands the agent got from this tray, in wire order: (class name, fields) each. The
        tray's status commands carry its pid, and so does its process command, whose sender is the
        client id the agent gave it and every later command of this tray carries."""
        mine, senders = [], set()
        for report in self.product.reports("command"):
            fields = report.get("fields") or [None, None, None, None]
            if report.get("name") == STATUS_COMMAND and fields[3] == self.process.pid:
                mine.append((report["name"], fields))
                continue
            if report.get("name") == PROCESS_COMMAND and fields[1] == self.process.pid:
                senders.add(report.get("sender"))
            if report.get("sender") in senders:
                mine.append((report.get("name"), fields))
        return mine

    def ended(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.person is not None:
            self.person.close()
        if self.process.poll() is None:
            self.process.terminate()
            if self.ended(10) is None:
                self.process.kill()
                self.process.wait()
        self.process.stderr.close()


def user(after=None):
    """A user for a tray: under root a uid the host has no account for (after `after`), which the
    machine names by its number, else the account that runs the story, the one ordinary user it can be."""
    if os.getuid() != 0:
        if after is not None:
            raise unittest.SkipTest("a second ordinary user needs a story run as root")
        return os.getuid()
    start = [] if after is None else [str(after + 1)]
    return int(subprocess.run([os.path.join(SCRIPTS, "start-tray"), "--unused-uid"] + start, check=True,
                              capture_output=True, text=True).stdout)


def account_name(uid):
    """The machine's name for the account of `uid`: the host's login, or the number of a uid the host has none for."""
    try:
        return pwd.getpwuid(uid).pw_name
    except KeyError:
        return str(uid)


class Product:
    """A throw-away machine with the product installed and the agent playing the given scenarios."""

    def __init__(self, build, scenarios, screenshots, administrators=()):
        self.build = build
        self.screenshots = screenshots
        self.tool = os.path.join(build, "oslayer", "tools", "oslayer-machine")
        self.trays = []
        self.root = tempfile.mkdtemp(prefix="story-")
        # The trays' ordinary users enter the machine as every account of a computer reaches its drive.
        os.chmod(self.root, 0o755)
        self.folder = os.path.join(self.root, "machine")
        shutil.rmtree(screenshots, ignore_errors=True)
        os.makedirs(screenshots)
        try:
            admins = [part for name in administrators for part in ("--admin", name)]
            self._run([os.path.join(SCRIPTS, "install-product")] + admins + [self.folder, PASSWORD]
                      + [os.path.join(SCENARIOS, s) for s in scenarios], env=dict(os.environ, BUILD=build))
            layout = self._run([os.path.join(SCRIPTS, "install-product"), "--layout", self.folder])
            self.layout = dict(line.split("=", 1) for line in shlex.split(layout))
            self.reg("add", AGENT_PARAMETERS_KEY, "TrayTimerPeriodMs", "REG_SZ", TIMER_PERIOD_MS)
        except Exception:
            self.close()
            raise

    def _run(self, command, env=None):
        run = subprocess.run(command, capture_output=True, text=True,
                             env=dict(env or os.environ, OSLAYER_ROOT=self.folder))
        if run.returncode != 0:
            raise StepFailed("%s failed (%d): %s%s" % (os.path.basename(command[0]), run.returncode, run.stdout, run.stderr))
        return run.stdout

    def reg(self, *arguments):
        return self._run([self.tool, "reg", self.folder] + list(arguments))


    def start_tray(self, session, uid):
        tray = Tray(self, session, uid, self.screenshots)
        self.trays.append(tray)
        return tray

    # What the agent got and did, as its stand-in reports it.
    def reports(self, event):
        return demo_person.read_reports(self.layout["AGENT_REPORTS"], event)

    def agent_report(self, name):
        """One of the documents the agent writes (outside/agent/reports), as text."""
        with open(os.path.join(SOURCE, "outside", "agent", "reports", name), encoding="utf-8") as f:
            return f.read()

    def tell_agent(self, requests):
        self._run([self.layout["AGENT"], "--request", "\n".join(json.dumps(r) for r in requests)])

    def utility(self, *arguments):
        """The command utility through the host program, as an administrator runs it: (status, output)."""
        run = subprocess.run([os.path.join(self.build, "outside", "host", "host"),
                              os.path.join(self.build, "utility", "libUtility.so"), "utility"] + list(arguments),
                             capture_output=True, text=True, env=dict(os.environ, OSLAYER_ROOT=self.folder))
        return run.returncode, run.stdout + run.stderr

    def service_state(self, name):
        return subprocess.run([self.tool, "service", self.folder, name], capture_output=True, text=True).stdout

    def host_path(self, windows_path):
        """Where a path of the machine's drive C: lies on the host."""
        if windows_path[:3].upper() != "C:\\":
            raise ValueError("not on drive C: " + windows_path)
        return os.path.join(self.folder, "drive_c", *windows_path[3:].split("\\"))

    def data_file(self, name):
        """A file of the product's data folder (the users' event logs lie in its log folder), as text."""
        try:
            with open(os.path.join(self.layout["DATA_HOST_FOLDER"], name), "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return ""
        return data.decode("utf-16-le" if data[1:2] == b"\0" else "utf-8", errors="replace")

    def _desktop_pids(self):
        locks = subprocess.run(["lslocks", "--noheadings", "--raw", "--output", "PID,PATH"],
                               capture_output=True, text=True).stdout
        sessions = os.path.join(self.folder, "sessions") + os.sep
        pids = set()
        for line in locks.splitlines():
            pid, _, path = line.partition(" ")
            if path.startswith(sessions) and path.endswith(os.sep + "desktop.lock"):
                pids.add(int(pid))
        return pids

    def close(self):
        for tray in self.trays:
            tray.close()
        for pid in self._desktop_pids():
            try:
                os.kill(pid, 15)
            except ProcessLookupError:
                pass
        subprocess.run([self.tool, "stop", self.folder], capture_output=True)
        shutil.rmtree(self.root, ignore_errors=True)
