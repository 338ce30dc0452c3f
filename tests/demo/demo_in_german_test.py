"""The demo (scripts/demo) as a person lives it in German: while the demo waits for Enter, the
person at the session's desktop (scripts/demo-person.py, in headless Chromium) chooses German in
the Control Center's options and leaves the protection service's restart for later; then Enter
ends the demo: the agent is shut down with the command utility and the tray program is closed from
its icon's menu, now in German. The demo must end with status 0, its tray program with 0.

    demo_in_german_test.py BUILD_FOLDER SCREENSHOT_FOLDER
"""
import os
import queue
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import types
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPTS = os.path.join(SOURCE, "scripts")
BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build"
SCREENSHOTS = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(
    BUILD, "browser-screenshots", "demo-in-german")
GERMAN = "DE_DE"

# The demo's person, loaded once by the stories' support.
sys.path.insert(0, os.path.join(SOURCE, "tests", "stories"))
from product_machine import demo_person  # noqa: E402


class Demo:
    """scripts/demo run as a person runs it, without DEMO_AUTO: its output read line by line as it
    comes, its standard input the person's Enter."""

    def __init__(self, machine):
        self.process = subprocess.Popen(
            [os.path.join(SCRIPTS, "demo")], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            text=True, env=dict(os.environ, BUILD=BUILD, DEMO_AUTO="0", DEMO_MACHINE=machine,
                                DEMO_SCREENSHOTS=SCREENSHOTS))
        self.lines = []
        self.coming = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.coming.put(line)
        self.coming.put(None)

    def output(self):
        return "".join(self.lines)

    def wait_for(self, text):
        """Until the demo has printed a line holding `text`; its output so far when it ended first."""
        def printed():
            while not self.coming.empty():
                line = self.coming.get()
                if line is None:
                    raise AssertionError("the demo ended before it printed %r:\n%s" % (text, self.output()))
                self.lines.append(line)
                if text in line:
                    return True
            return False
        demo_person.wait_until(printed, "the demo to print %r" % text, 300)

    def press_enter(self):
        self.process.stdin.write("\n")
        self.process.stdin.close()

    def ended(self):
        """The demo's exit status once it has ended, with all it printed."""
        status = self.process.wait(120 * demo_person.TIME_FACTOR)
        while True:
            line = self.coming.get(timeout=10)
            if line is None:
                return status
            self.lines.append(line)

    def close(self):
        if self.process.poll() is None:
            # Its trap ends what it started: the tray, the desktop, the machine's daemon.
            self.process.terminate()
            try:
                self.process.wait(60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()


class DemoInGerman(unittest.TestCase):

    def test_the_demo_ends_after_a_switch_to_german(self):
        # The tray's ordinary user enters the machine, as every account of a computer reaches its drive.
        root = tempfile.mkdtemp(prefix="demo-in-german-")
        self.addCleanup(shutil.rmtree, root, True)
        os.chmod(root, 0o755)
        machine_folder = os.path.join(root, "machine")
        demo = Demo(machine_folder)
        self.addCleanup(demo.close)
        demo.wait_for("Press Enter here")
        layout = dict(line.split("=", 1) for line in shlex.split(subprocess.run(
            [os.path.join(SCRIPTS, "install-product"), "--layout", machine_folder], capture_output=True, text=True,
            check=True).stdout))
        options = types.SimpleNamespace(
            machine=machine_folder, tool=os.path.join(BUILD, "oslayer", "tools", "oslayer-machine"), agent=layout["AGENT"],
            story=os.path.join(SOURCE, "outside", "agent", "scenarios", "demo.jsonl"), screenshots=SCREENSHOTS,
            session=1)
        machine = demo_person.Machine(options)
        person = demo_person.Person(machine, options)
        self.addCleanup(person.close)
        story = demo_person.Story(person)
        demo_person.switch_language(machine, person, story, GERMAN)
        self.assertEqual(story.failed, 0, "the switch to German:\n" + demo.output())

        demo.press_enter()
        status = demo.ended()
        person.screenshot("demo-ended")
        self.assertEqual(status, 0, demo.output())
        self.assertIn("The tray program ended with status 0.", demo.output())
        # The tray was closed by its Exit command's item, which speaks German now.
        self.assertIn("Chose Beenden from the icon's menu", demo.output())


if __name__ == "__main__":
    unittest.main()
