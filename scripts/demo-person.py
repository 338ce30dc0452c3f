#!/usr/bin/python3
"""The person of the demo (scripts/demo): acts on the session's desktop of the demo's machine.

    demo-person.py OPTIONS wait-for-tray   waits until the tray's icon says that protection is active
    demo-person.py OPTIONS story           plays the demo's story as the person, in headless Chromium
                                           at the desktop's address, with a screenshot of each step
    demo-person.py OPTIONS exit-tray       closes the tray program from its icon's menu

The story answers each dialog the product shows, but for the agent's notification, which it leaves
to close by itself (the update offer follows either way). Every step either happened, checked on the
desktop or in the agent's reports, or fails the run: the exit status is 0 only when every step
reported as done was done.

The person finds what they act on by what it does, never by its words: the icon's menu items by
their commands, the dialogs' controls by their element ids, and what the tray says by the texts of
its resource libraries in the tray's language, so every step works in each language the tray speaks.
A person raises a window before pressing one of its buttons.
"""
import argparse
import json
import ntpath
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import xml.etree.ElementTree as ElementTree

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Headless Chromium as the browser tests start it too; found from here also when the stories'
# support loads this script.
sys.path.insert(0, os.path.join(SOURCE, "scripts"))
from headless_browser import start_browser  # noqa: E402

# The commands of the icon's menu (the shared library's menu 152), with the message of each item's
# text; the items are found by their commands.
OPEN_COMMAND, HELP_COMMAND, STOP_COMMAND, EXIT_COMMAND = 32774, 32773, 32778, 32772
MENU_TEXTS = {OPEN_COMMAND: 0x70145, HELP_COMMAND: 0x70146, STOP_COMMAND: 0x70180, EXIT_COMMAND: 0x70181}
# Messages of the tray's message library (PanelTexts.dll) the person reads.
TOOLTIP_RUNNING, TOOLTIP_STOPPED = 0x70005, 0x70006
UPDATE_NOT_ALLOWED = 0x7000F
SETTINGS_SAVED, RESTART_FOR_LANGUAGE = 0x7007C, 0x70178
# The tray's title (the shared library's string 169), which begins its tooltips.
TRAY_TITLE = "KWZ TPN"
# Where the machine's administrator keeps the product's settings for every user (the 32-bit
# product's view of the registry on 64-bit Windows); the Control Center's options write the
# language there.
SETTINGS_KEY = "HKLM\\SOFTWARE\\Wow6432Node\\KWZ\\KWZ TPN\\TPN\\Ui"
DEFAULT_LANGUAGE = "EN_US"
HELP_FILE = "kwztpn.chm"
MONITOR = "KWZTPNMonitor"
# The tray's start, registration and first lists, and the agent's stop, take a few of the frame's
# 2-second ticks on a busy computer; these waits are generous on purpose.
DEADLINE = 30.0


def shown_path(path):
    """A path as the person finds it from the folder the demo runs in."""
    relative = os.path.relpath(path)
    return path if relative.startswith("..") else relative


class StepFailed(Exception):
    pass


# A test run gives the build's time factor (tests/support/TimeFactor.h): the deadlines grow with it.
TIME_FACTOR = int(os.environ.get("KWZ_TEST_TIME_FACTOR", "1"))


def wait_until(condition, what, timeout=DEADLINE):
    scaled = timeout * TIME_FACTOR
    end = time.monotonic() + scaled
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise StepFailed("gave up waiting for %s after %g s; last saw %r" % (what, scaled, value))
        time.sleep(0.1)


def tray_text(message, language):
    """The text of `message` in the tray's message library of `language`, as the setup installs it."""
    path = os.path.join(SOURCE, "outside", "resources", language, "PanelTexts.dll", "messages.txt")
    with open(path, encoding="utf-8") as f:
        for line in f:
            number, equals, text = line.rstrip("\n").partition("=")
            if equals and number.lower().startswith("0x") and int(number, 16) == message:
                return text
    raise StepFailed("the %s message library has no message %#x" % (language, message))


def balloon_text(event, language, **inserts):
    """The text of the icon's balloon for the agent's reportable event `event`, in `language`, with
    its inserts (%threat% ...): the product's configuration of reportable events, as the setup
    installs it enciphered."""
    path = os.path.join(SOURCE, "outside", "config", language, "ReportableEvents.xml")
    with open(path, "rb") as f:
        # The declaration names the encoding the setup's enciphering writes, not the file's.
        document = re.sub(r"^<\?xml[^>]*\?>", "", f.read().decode("utf-8"))
    names = {"re": "http://schemas.kwz.example/xmldoc/schema/agent/ReportableEvents.xsd"}
    for found in ElementTree.fromstring(document).iterfind("re:events/re:event", names):
        if found.findtext("name") == event:
            text = found.findtext("actions/re:action/animatingIcon/re:balloon/re:text", None, names)
            for name, value in inserts.items():
                text = text.replace("%" + name + "%", value)
            return text
    raise StepFailed("the %s configuration has no event %s" % (language, event))


def read_reports(path, event):
    """The reports of `event` a stand-in wrote so far to the file at `path`, one JSON object a line."""
    found = []
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                try:
                    report = json.loads(line)
                except ValueError:
                    continue  # the line the stand-in is writing right now
                if report.get("event") == event:
                    found.append(report)
    except FileNotFoundError:
        pass
    return found


class Machine:
    """The demo's machine as the tool shows it: the desktop's state and actions, the agent's reports."""

    def __init__(self, options):
        self.options = options

    def tool(self, *arguments):
        run = subprocess.run([self.options.tool, "desktop", self.options.machine, "--session", str(self.options.session)]
                             + list(arguments),
                             capture_output=True, text=True)
        if run.returncode != 0:
            raise StepFailed("oslayer-machine desktop %s: %s" % (" ".join(arguments), run.stderr.strip() or run.stdout.strip()))
        return run.stdout

    def state(self):
        return json.loads(self.tool("state"))

    def act(self, action):
        return json.loads(self.tool("act", json.dumps(action)))

    def tray_icon(self):
        icons = self.state()["icons"]
        return icons[0] if len(icons) == 1 else None

    def language(self):
        """The tray's language: the one its settings name (the Control Center's options write it),
        English while they name none."""
        run = subprocess.run([self.options.tool, "reg", self.options.machine, "query", SETTINGS_KEY, "LanguageLocale"],
                             capture_output=True, text=True, env=dict(os.environ, OSLAYER_ROOT=self.options.machine))
        words = run.stdout.split() if run.returncode == 0 else []
        return words[-1] if words else DEFAULT_LANGUAGE

    def text(self, message):
        """The text of `message` as the tray says it, in its language."""
        return tray_text(message, self.language())

    def tooltip(self, message):
        """The icon's tooltip that tells `message`, in the tray's language."""
        return TRAY_TITLE + self.text(message)

    def top_window(self):
        """The id of the shown window on top of the others, as the desktop stacks them."""
        shown = [w for w in self.state()["windows"] if w.get("visible")]
        return max(shown, key=lambda w: w.get("z") or 0)["id"] if shown else None

    def reports(self, event, file="agent-reports.jsonl"):
        """The reports of one kind the agent stand-in (or another stand-in) wrote so far."""
        return read_reports(os.path.join(self.options.machine, file), event)

    def tell_agent(self, requests):
        """Hands requests to the running agent service through its request pipe."""
        lines = "\n".join(json.dumps(r) for r in requests)
        run = subprocess.run([self.options.agent, "--request", lines], capture_output=True, text=True,
                             env=dict(os.environ, OSLAYER_ROOT=self.options.machine))
        if run.returncode != 0:
            raise StepFailed("the agent did not take the requests: " + (run.stderr.strip() or run.stdout.strip()))

    def answer_to(self, command, action=None):
        """What the story's agent sends when the tray sends `command` (with `action`)."""
        with open(self.options.story, encoding="utf-8") as f:
            for line in f:
                request = json.loads(line)
                if request.get("op") == "on" and request.get("command") == command and request.get("action") == action:
                    return request["send"]
        raise StepFailed("the story has no answer to %s" % command)

    def story_message(self, name):
        """The first message `name` the story's agent sends, with its fields."""
        with open(self.options.story, encoding="utf-8") as f:
            for line in f:
                request = json.loads(line)
                for message in request.get("send", []) if request.get("op") == "on" else [request]:
                    if message.get("message") == name:
                        return message
        raise StepFailed("the story's agent sends no %s" % name)

    def removal_messages(self):
        """What the story's agent sends when the person answers the threat alert with Quarantine."""
        return self.answer_to("UIProcessDetectedNodeXCmdMsgStruct", 9)

    def acknowledged(self):
        """How many messages the tray has taken from the agent so far; a refused one fails the step."""
        reports = self.reports("delivered")
        refused = [r for r in reports if not r.get("ok")]
        if refused:
            raise StepFailed("the tray did not take a message of the agent: %s" % refused[0])
        return len(reports)


class Story:
    """Prints each step with its outcome: done or failed."""

    def __init__(self, person):
        self.person = person
        self.failed = 0
        self.number = 0

    def step(self, title, action):
        self.number += 1
        print("  %2d. %s" % (self.number, title), flush=True)
        try:
            outcome = action()
        except Exception as failure:  # a browser's or the tool's surprise fails the step, not the run
            self.failed += 1
            text = str(failure).strip().splitlines()[0] if str(failure).strip() else ""
            if not isinstance(failure, StepFailed):
                # Where the surprise came from, for the person who looks into it.
                frame = traceback.extract_tb(failure.__traceback__)[-1]
                text = "%s: %s (at line %d, in %s)" % (type(failure).__name__, text, frame.lineno, frame.name)
            print("      FAILED: %s (%s)" % (text, self.screen()), flush=True)
            return False
        print("      " + outcome, flush=True)
        return True

    def screen(self):
        """What the screen showed when a step failed, for the person who looks into it."""
        try:
            return "the screen then: " + self.person.screenshot("failed")
        except Exception:
            return "no screenshot"


# The page keeps what it showed: an observer of its document notes, whenever the page changes, the
# texts of each element matching a selector (those of its parts, or its own), each once, in the
# order shown. A tooltip or balloon that its program ends by its own clock a few seconds later is
# judged by that record: it holds what the person had before their eyes, however late they looked.
KEEP_SHOWN = """
const [key, css, parts] = arguments;
const kept = window.vqKeptShown = window.vqKeptShown || {};
if (kept[key]) return;
const shown = kept[key] = [];
const note = () => {
  for (const element of document.querySelectorAll(css)) {
    const texts = parts.length ? parts.map(part => (element.querySelector(part) || {}).innerText || '')
                               : [element.innerText];
    if (!shown.some(seen => JSON.stringify(seen) === JSON.stringify(texts))) shown.push(texts);
  }
};
new MutationObserver(note).observe(document.documentElement, {childList: true, subtree: true, characterData: true});
note();
"""


class Person:
    """The person at the desktop in headless Chromium."""

    def __init__(self, machine, options):
        self.machine = machine
        self.options = options
        os.makedirs(options.screenshots, exist_ok=True)
        self.profile = tempfile.mkdtemp(prefix="demo-browser-")
        self.driver = start_browser(self.profile)
        self.driver.get(machine.tool().strip())
        self.shots = 0
        # The icon's tooltip and balloons change by the tray's own clock: the page keeps what they
        # said from the start.
        self.keep_shown(".tooltip")
        self.keep_shown(".balloon", ".btitle", ".btext")

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def by_css(self, css, within=None):
        from selenium.webdriver.common.by import By
        return (within or self.driver).find_elements(By.CSS_SELECTOR, css)

    def screenshot(self, name):
        self.shots += 1
        path = os.path.join(self.options.screenshots, "%02d-%s.png" % (self.shots, name))
        self.driver.switch_to.default_content()
        self.driver.save_screenshot(path)
        return shown_path(path)

    def icon(self):
        return wait_until(lambda: self.by_css(".trayicon"), "the tray's icon in the notification area")[0]

    def fresh(self, action, what, timeout=DEADLINE):
        """The result of `action`, tried again while the page has just drawn anew what it used."""
        from selenium.common.exceptions import (NoSuchElementException, NoSuchFrameException,
                                                StaleElementReferenceException)

        def attempt():
            try:
                return action()
            except (StaleElementReferenceException, NoSuchElementException, NoSuchFrameException, IndexError):
                return None
        return wait_until(attempt, what, timeout)

    def keep_shown(self, css, *parts):
        """From now on the desktop's page keeps the texts of each element matching `css` it shows (of
        the element's `parts`, or its own): what `shown` gives."""
        self.driver.switch_to.default_content()
        self.driver.execute_script(KEEP_SHOWN, "|".join((css,) + parts), css, list(parts))

    def shown(self, css, *parts):
        """The texts the page has shown of the elements matching `css` since keep_shown, in order."""
        self.driver.switch_to.default_content()
        return self.driver.execute_script("return (window.vqKeptShown || {})[arguments[0]] || []", "|".join((css,) + parts))

    def hover_icon(self):
        from selenium.webdriver.common.action_chains import ActionChains

        def hover():
            # The tooltip shows when the pointer enters the icon: it comes from the taskbar beside it. On
            # its way from the middle of the screen a window's page could take the pointer's moves, and
            # the icon's page would not see it enter.
            ActionChains(self.driver).move_to_element(self.by_css("#tasks")[0]).move_to_element(self.icon()).perform()
            return True
        self.fresh(hover, "the pointer over the icon")
        return self.fresh(lambda: [t.text for t in self.by_css(".tooltip")], "the icon's tooltip")[0]

    def tooltip_becomes(self, expected):
        """The icon's tooltip once it reads `expected`: the browser draws the desktop's new state a
        moment after the desktop has it."""
        shown = []
        try:
            wait_until(lambda: shown.append(self.hover_icon()) or shown[-1] == expected,
                       "the browser to show the tooltip %r" % expected, 10)
        except StepFailed:
            if not shown:
                raise  # the pointer found no icon, or the icon no tooltip
            raise StepFailed("the tooltip says %r, not %r" % (shown[-1], expected))
        return shown[-1]

    def open_menu(self):
        """The icon's menu, opened with the pointer's right button: each item's command and text."""
        from selenium.webdriver.common.action_chains import ActionChains
        self.fresh(lambda: ActionChains(self.driver).context_click(self.icon()).perform() or True, "a right click on the icon")
        return self.fresh(lambda: [(int(item.get_attribute("data-item")), item.text) for item in self.by_css(".menu .item")],
                          "the icon's menu")

    def close_menu(self):
        """Closes the icon's menu without a choice, as Esc does."""
        from selenium.webdriver.common.keys import Keys
        self.by_css("body")[0].send_keys(Keys.ESCAPE)
        wait_until(lambda: not self.by_css(".menu"), "the menu to close")

    def choose(self, command):
        """Chooses the item of `command` in the icon's menu; its text."""
        items = dict(self.open_menu())
        if command not in items:
            raise StepFailed("the icon's menu has no item of command %d; it offers %s" % (command, list(items.values())))

        # The page draws the menu again whenever the session's state changes: an item found a moment
        # ago may be gone, and is looked for again.
        def click():
            found = self.by_css('.menu .item[data-item="%d"]' % command)
            if found:
                found[0].click()
            return bool(found)
        self.fresh(click, "the item %r of the icon's menu" % items[command])
        wait_until(lambda: not self.by_css(".menu"), "the menu to close")
        return items[command]

    def find_dialog(self, css, text=""):
        """The window id of a shown HTML dialog whose page has an element matching `css` (and shows
        `text`), or None."""
        for window in self.by_css(".window"):
            frames = self.by_css("iframe", window)
            if not frames:
                continue
            # The window's element belongs to the desktop's page: it is read outside the frame.
            identity = window.get_attribute("data-window")
            try:
                self.driver.switch_to.frame(frames[0])
                found = bool(self.by_css(css)) and text in self.by_css("body")[0].text
            finally:
                self.driver.switch_to.default_content()
            if found:
                return identity
        return None

    def dialog(self, css, what, timeout=DEADLINE, text=""):
        return self.fresh(lambda: self.find_dialog(css, text), what, timeout)

    def window(self, identity):
        return self.by_css('.window[data-window="%s"]' % identity)

    def in_page(self, identity, action):
        """What `action` gives, run inside the page of the dialog in window `identity`."""
        self.driver.switch_to.frame(self.by_css("iframe", self.window(identity)[0])[0])
        try:
            return action()
        finally:
            self.driver.switch_to.default_content()

    def raise_window(self, identity):
        """Brings the window on top of the others, as a person does before pressing one of its
        buttons: a click on its title in the title bar the desktop draws for it. A page that heads
        itself keeps a click on its own title, and the view raises a window on a click on its title
        bar only when that makes it the foreground one: such a window is raised by its button in the
        taskbar."""
        from selenium.common.exceptions import ElementClickInterceptedException
        window = self.window(identity)[0]
        titles = [title for title in self.by_css(".caption .title", window) if title.is_displayed()]
        if titles and "foreground" not in (window.get_attribute("class") or "").split():
            try:
                titles[0].click()
                return
            except ElementClickInterceptedException:
                pass  # another window covers the title too: the taskbar shows every window
        name = window.get_attribute("aria-label")
        tasks = [task for task in self.by_css("#tasks .task") if task.text == name]
        if tasks:
            tasks[0].click()

    def on_top(self, identity):
        """Until the window is on top of the others, raised by the person where it is not."""
        def raised():
            if self.machine.top_window() == identity:
                return True
            self.fresh(lambda: self.raise_window(identity) or True, "the window %s to raise" % identity)
            # The desktop stacks it once it has the browser's word: looked at again then.
            return False
        wait_until(raised, "the window %s on top of the others" % identity)

    def act_in(self, identity, action, what):
        """What `action` gives in the dialog's page, run on top of the other windows: the person
        raises the window first. A window that came over it meanwhile intercepts the click, and the
        person raises it again."""
        from selenium.common.exceptions import ElementClickInterceptedException

        def attempt():
            self.on_top(identity)
            try:
                return self.in_page(identity, action)
            except ElementClickInterceptedException:
                return None
        return self.fresh(attempt, what)

    def click_in(self, identity, css):
        """Clicks an element of the dialog's page, as the person's pointer does. A control that closes
        its dialog can take the page's frame away before the browser has reported the click done
        ("target frame detached"): the click was made, and the step's next wait tells whether it did
        its work."""
        from selenium.common.exceptions import WebDriverException

        def click():
            found = self.by_css(css)
            if found:
                try:
                    found[0].click()
                except WebDriverException as failure:
                    if "target frame detached" not in str(failure.msg):
                        raise
            return bool(found)
        self.act_in(identity, click, css)

    def choose_in(self, identity, css, value):
        """Chooses the option of value `value` in the dialog's drop-down list matching `css`."""
        def choose():
            from selenium.webdriver.support.ui import Select
            found = self.by_css(css)
            if found:
                Select(found[0]).select_by_value(value)
            return bool(found)
        self.act_in(identity, choose, "%s to offer %s" % (css, value))

    def boxes_with(self, button):
        """The shown message boxes with the button `button` ("yes", "ok" ...)."""
        return [box for box in self.by_css(".box") if self.by_css('button[data-button="%s"]' % button, box)]

    def box_text(self, box):
        """A message box's text as the person reads it, its lines joined."""
        return " ".join(" ".join(t.text for t in self.by_css(".text", box)).split())

    def box(self, button):
        """The text of the message box with the button `button`, once one shows."""
        return self.fresh(lambda: self.box_text(self.boxes_with(button)[0]), "a box with " + button)

    def answer_box(self, button):
        """Answers the message box on the screen with its button `button`; its text."""
        def answer():
            boxes = self.boxes_with(button)
            if not boxes:
                return None
            shown = (boxes[0].get_attribute("data-box"), self.box_text(boxes[0]))
            self.by_css('button[data-button="%s"]' % button, boxes[0])[0].click()
            return shown
        number, text = self.fresh(answer, "a box with " + button)
        wait_until(lambda: all(str(box["id"]) != number for box in self.machine.state()["boxes"]), "the box to close")
        return text

    def text_in(self, identity, css, what=None):
        """The text of the first element matching `css` in the dialog's page, once it has one."""
        def read():
            found = self.by_css(css)
            # As the person reads it: a space that keeps words together is a space.
            return found[0].get_attribute("textContent").replace("\u00a0", " ").strip() if found else None
        return self.fresh(lambda: self.in_page(identity, read), what or css)

    def close_window(self, identity):
        """The window's close button, which stands for Alt+F4."""
        self.fresh(lambda: self.by_css(".close", self.window(identity)[0])[0].click() or True, "the close button")

    def wait_gone(self, identity, what, timeout=DEADLINE):
        wait_until(lambda: not self.window(identity), what, timeout)


def play_story(options):
    machine = Machine(options)
    person = Person(machine, options)
    story = Story(person)
    try:
        play(machine, person, story, options)
    finally:
        person.close()
    print("  %d steps, %d failed; screenshots in %s" % (story.number, story.failed, shown_path(options.screenshots)))
    return 1 if story.failed else 0


def play(machine, person, story, options):
    def protection_active():
        text = person.tooltip_becomes(machine.tooltip(TOOLTIP_RUNNING))
        return "done: the tooltip says %r (%s)" % (text, person.screenshot("protection-active"))
    story.step("the tray's icon in the notification area says that protection is active", protection_active)

    def icon_menu():
        items = person.open_menu()
        commands = [command for command, _ in items]
        if OPEN_COMMAND not in commands or EXIT_COMMAND not in commands:
            raise StepFailed("the menu offers %s, without opening the Control Center or exiting" % [t for _, t in items])
        shot = person.screenshot("icon-menu")
        person.close_menu()
        return "done: the menu offers %s (%s)" % (", ".join(t for _, t in items if t), shot)
    story.step("the icon's menu", icon_menu)

    def scanner():
        started = wait_until(lambda: [r for r in machine.reports("started", "monitor-reports.jsonl")],
                             "the process scanner's start")
        return "done: the tray started it (%s %s)" % (MONITOR, " ".join(started[0].get("arguments", [])))
    story.step("the process scanner %s, started and watched by the tray" % MONITOR, scanner)

    def help_link():
        person.choose(HELP_COMMAND)
        links = wait_until(lambda: [l for l in machine.state()["links"] if l.get("url", "").lower().endswith(HELP_FILE)],
                           "the help viewer to hand the help file to the desktop")
        wait_until(lambda: person.by_css("#links:not([hidden]) #link-list > *"), "the link in the browser")
        return "done: the help viewer handed %s to the desktop (%s)" % (links[0]["url"], person.screenshot("help"))
    story.step("the help from the icon's menu", help_link)

    delivered_before = machine.acknowledged()
    removal = machine.removal_messages()

    def threat_alert():
        threat = machine.story_message("MalwareDetectedMsgStruct")["fields"][4]
        window = person.dialog("#malware_detected_remove", "the threat alert")
        shown = person.text_in(window, "#threat", "the threat's name")
        if shown != threat:
            raise StepFailed("the alert names %r, not the threat %r" % (shown, threat))
        shot = person.screenshot("threat-detected")
        person.click_in(window, "#Remove")
        return "done: the alert names the threat %r; the person chose Quarantine (%s)" % (threat, shot)
    answered = story.step("the agent detects a threat: its alert, answered with Quarantine", threat_alert)

    if answered:
        def save_your_work():
            # The prompt shows only while the user's setting asks for it; otherwise Quarantine goes to
            # the agent at once.
            def prompt_or_answer():
                if any(r.get("name") == "UIProcessDetectedNodeXCmdMsgStruct" for r in machine.reports("command")):
                    return "answered"
                return person.find_dialog("#Continue")
            window = person.fresh(prompt_or_answer, "the save-your-work prompt or the answer to the agent")
            if window == "answered":
                return "done: the setting shows no prompt; Quarantine went to the agent at once"
            shot = person.screenshot("save-your-work")
            person.click_in(window, "#Continue")
            return "done: the prompt asked to save open work; the person chose Continue (%s)" % shot
        story.step("the prompt to save open work before the removal", save_your_work)

    def removal_taken():
        wait_until(lambda: machine.acknowledged() >= delivered_before + len(removal),
                   "the tray to take the removal's messages")
        return "done: the tray acknowledged each of the agent's messages: %s" % ", ".join(m["message"] for m in removal)
    story.step("the agent removes the threat and tells the tray", removal_taken)

    def balloon():
        # The balloon that announced the removal went when it was over; the one that says so follows.
        threat = [m["fields"] for m in removal if m["message"] == "RIDRemovedMsgStruct"][0][4]
        expected = balloon_text("ThreatRemoved", machine.language(), threat=threat)

        # It goes after ten seconds by the tray's clock: what it said is read from what the page kept.
        def removed_balloon():
            return [shown for shown in person.shown(".balloon", ".btitle", ".btext") if shown[1] == expected]
        title, text = wait_until(removed_balloon, "the icon's balloon that the removal is over")[0]
        shot = person.screenshot("balloon")
        return "done: the balloon says %r, %r (%s)" % (title, text, shot)
    story.step("the icon's balloon tells that the removal is over", balloon)

    # The notification closes by itself after its time: the person reads it first, then the alert
    # beside it, and leaves the notification alone until it has gone.
    title, duration = [machine.story_message("NotificationMsgStruct")["fields"][i] for i in (2, 4)]
    toast = []

    def notification():
        toast.append(person.dialog("#Ok, [name=Ok]", "the agent's notification", text=title))
        return "done: the notification says %r (%s)" % (title, person.screenshot("notification"))
    noticed = story.step("a notification from the agent", notification)

    def removed_alert():
        removed = [m["fields"] for m in removal if m["message"] == "RIDRemovedMsgStruct"][0]
        program = ntpath.basename(removed[2])
        window = person.dialog("#malware_removed_close", "the threat-removed alert")
        shown = person.text_in(window, "#threat", "the threat's name")
        if shown != removed[4]:
            raise StepFailed("the alert names %r, not the removed threat %r" % (shown, removed[4]))
        # The report waits in the alert's second view.
        if program not in person.text_in(window, "#details_html", "the removal's report"):
            raise StepFailed("the removal's report does not name %s" % program)
        shot = person.screenshot("threat-removed")
        person.click_in(window, "#Close")
        person.wait_gone(window, "the threat-removed alert to close")
        return "done: the alert names %r, its report the removed %s; the person closed it (%s)" % (
            shown, program, shot)
    story.step("the threat-removed alert with the removal's report", removed_alert)

    def notification_ends():
        # Left alone, it closes by itself at its time-out, and the story goes on as it does after OK.
        person.wait_gone(toast[0], "the notification to close by itself after its %d seconds" % duration,
                         duration + DEADLINE)
        if any(r.get("name") == "UIProcessNotificationXCmdMsgStruct" for r in machine.reports("command")):
            raise StepFailed("the tray answered the notification the person left alone")
        ended = wait_until(lambda: [r for r in machine.reports("rule") if r.get("notification")],
                           "the agent to see the notification end")[0]
        return "done: left alone, it closed by itself at its time-out (%d s); the agent saw it %s" % (duration, ended["ended"])
    if noticed:
        story.step("the notification, left until it closes by itself", notification_ends)

    def update_offer():
        # Only an administrator may install an update: an ordinary user is told so instead.
        refusal = " ".join(machine.text(UPDATE_NOT_ALLOWED).split())

        def offer_or_refusal():
            if any(person.box_text(box) == refusal for box in person.boxes_with("ok")):
                return "refused"
            return person.find_dialog("#update_available_update")
        shown = person.fresh(offer_or_refusal, "the update offer, or the box that refuses it to an ordinary user")
        if shown == "refused":
            shot = person.screenshot("update-refused")
            text = person.answer_box("ok")
            return "done: the tray told the ordinary user %r; the person chose OK (%s)" % (text, shot)
        version, details = machine.story_message("SoftwareUpdateAvailableStruct")["fields"][2:4]
        shown_details = person.text_in(shown, "#details", "what is new")
        if shown_details != details:
            raise StepFailed("the offer says %r of what is new, not %r" % (shown_details, details))
        shot = person.screenshot("update-offer")
        person.click_in(shown, "#Close")
        person.wait_gone(shown, "the update offer to close")
        return "done: the offer tells what is new in %s; the person chose Close (%s)" % (version, shot)
    story.step("the agent offers an update", update_offer)

    def control_centre():
        person.choose(OPEN_COMMAND)
        window = person.dialog("#status_tab_tab_status", "the Control Center's status page")
        status = person.screenshot("control-center")
        # The quarantine is one of the settings' pages.
        person.click_in(window, "#TabOptions")
        person.dialog("#TabQuarantined", "the Control Center's settings pages")
        person.click_in(window, "#TabQuarantined")
        person.dialog("#quarantine_table", "the Control Center's quarantine page")
        quarantine = person.screenshot("control-center-quarantine")
        person.click_in(window, "#CloseControlCenter")
        person.wait_gone(window, "the Control Center to close")
        return "done: its status page and its quarantine page; the person closed it (%s, %s)" % (status, quarantine)
    story.step("the Control Center from the icon's menu", control_centre)

    def shutdown():
        run = subprocess.run(shlex.split(options.shutdown), capture_output=True, text=True,
                             env=dict(os.environ, OSLAYER_ROOT=options.machine))
        if run.returncode != 0:
            raise StepFailed("the utility returned %d: %s" % (run.returncode, (run.stdout + run.stderr).strip()))
        stopped = machine.tooltip(TOOLTIP_STOPPED)
        wait_until(lambda: (machine.tray_icon() or {}).get("tooltip") == stopped, "the icon to say that the agent stopped")
        text = person.tooltip_becomes(stopped)
        return "done: the utility returned 0; the tooltip says %r (%s)" % (text, person.screenshot("agent-stopped"))
    story.step("the agent shut down with the command utility (host libUtility.so utility shutdown)", shutdown)

    def exit_tray():
        text = person.choose(EXIT_COMMAND)
        wait_until(lambda: not person.by_css(".trayicon"), "the icon to leave the notification area")
        return "done: chose %r; the icon has left the notification area (%s)" % (text, person.screenshot("tray-closed"))
    story.step("the tray program closed from its icon's menu (Exit)", exit_tray)


def switch_language(machine, person, story, language):
    """The person chooses `language` in the Control Center's options and saves it; asked whether the
    protection service should restart now to take it too, they leave that for later. The tray speaks
    the new language at once: its Control Center, its icon's menu and its tooltip."""
    def choose():
        person.choose(OPEN_COMMAND)
        window = person.dialog("#TabOptions", "the Control Center")
        person.click_in(window, "#TabOptions")
        person.choose_in(window, "select[name=languageSelect]", language)
        shot = person.screenshot("language-chosen")
        person.click_in(window, "#SaveSettings")
        return "done: %s chosen and saved (%s)" % (language, shot)
    story.step("the Control Center's options: the language %s chosen and saved" % language, choose)

    def restart_later():
        expected = tray_text(SETTINGS_SAVED, language) + " " + tray_text(RESTART_FOR_LANGUAGE, language)
        question = person.box("no")
        if question != expected:
            raise StepFailed("the box says %r, not %r" % (question, expected))
        shot = person.screenshot("restart-question")
        person.answer_box("no")
        return "done: the box says %r; the person chose No (%s)" % (question, shot)
    story.step("the question whether the protection service restarts now to take the language too, answered No",
               restart_later)

    def control_centre():
        window = person.dialog("#CloseControlCenter", "the Control Center")
        shot = person.screenshot("control-center-" + language)
        person.click_in(window, "#CloseControlCenter")
        person.wait_gone(window, "the Control Center to close")
        return "done: the person closed it (%s)" % shot
    story.step("the Control Center in the new language", control_centre)

    def icon():
        items = person.open_menu()
        shot = person.screenshot("icon-menu-" + language)
        person.close_menu()
        expected = [(command, tray_text(text, language)) for command, text in MENU_TEXTS.items()]
        if sorted(items) != sorted(expected):
            raise StepFailed("the menu offers %s, not %s" % (items, expected))
        tooltip = person.tooltip_becomes(TRAY_TITLE + tray_text(TOOLTIP_RUNNING, language))
        return "done: the menu offers %s; the tooltip says %r (%s, %s)" % (
            ", ".join(text for _, text in items), tooltip, shot, person.screenshot("tooltip-" + language))
    story.step("the icon's menu and tooltip in the new language", icon)


def exit_tray(options):
    """Exit from the icon's menu through the desktop's actions, as a person in a browser would."""
    machine = Machine(options)
    icon = machine.tray_icon()
    if icon is None:
        print("The tray's icon is not in the notification area: the tray program has ended already.")
        return 0
    for menu in machine.state()["menus"]:
        machine.act({"action": "menu.dismiss", "menu": menu["id"]})
    machine.act({"action": "icon.rightclick", "icon": icon["id"]})
    menu = wait_until(lambda: machine.state()["menus"], "the icon's menu")[0]
    exits = [item for item in menu["items"] if item.get("id") == EXIT_COMMAND]
    if not exits:
        raise StepFailed("the icon's menu has no item of the Exit command; it offers %s" % [i.get("text") for i in menu["items"]])
    machine.act({"action": "menu.choose", "menu": menu["id"], "item": EXIT_COMMAND})
    wait_until(lambda: not machine.state()["icons"], "the icon to leave the notification area")
    print("Chose %s from the icon's menu; the icon has left the notification area." % exits[0].get("text"))
    return 0


def wait_for_tray(options):
    machine = Machine(options)

    session = os.path.join(options.machine, "sessions", str(options.session))

    def registered():
        if options.tray_pid and not os.path.exists("/proc/%d" % options.tray_pid):
            raise StepFailed("the tray program has ended")
        # The first process to reach a session makes it its account's: the tool asks only once the
        # tray has made the session its user's.
        try:
            owner = os.stat(session).st_uid
        except FileNotFoundError:
            return False
        if owner != options.tray_uid:
            raise StepFailed("session %d belongs to uid %d, not to the tray's user" % (options.session, owner))
        return (machine.tray_icon() or {}).get("tooltip") == running
    running = machine.tooltip(TOOLTIP_RUNNING)
    wait_until(registered, "the tray's icon to say that protection is active")
    print("The tray's icon is in the notification area: %r." % running)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--machine", required=True)
    parser.add_argument("--tool", required=True, help="oslayer-machine")
    parser.add_argument("--agent", required=True, help="the agent stand-in's program")
    parser.add_argument("--story", required=True, help="the agent's scenario file")
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--tray-pid", type=int)
    parser.add_argument("--tray-uid", type=int, default=os.getuid())
    parser.add_argument("--session", type=int, default=1, help="the session whose desktop the person sits at")
    parser.add_argument("--shutdown", help="the command line that shuts the agent down")
    parser.add_argument("what", choices=["wait-for-tray", "story", "exit-tray"])
    options = parser.parse_args()
    try:
        if options.what == "wait-for-tray":
            return wait_for_tray(options)
        if options.what == "exit-tray":
            return exit_tray(options)
        return play_story(options)
    except StepFailed as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
