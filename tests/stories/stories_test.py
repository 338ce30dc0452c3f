"""The product's stories as a person lives them: the product installed in a throw-away machine, the
tray program running as an ordinary user in a session, the agent stand-in playing its part, and the
person at the session's desktop in headless Chromium. Each story checks what the person sees and
what the agent got, in the order it got it, and saves screenshots for a person to look at.

    stories_test.py BUILD_FOLDER SCREENSHOT_FOLDER [unittest arguments, e.g. Stories.test_first_start]
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from product_machine import (  # noqa: E402
    PASSWORD, PROCESS_COMMAND, RUNNING_TOOLTIP, SESSION_LOGON, SETTINGS_KEY, STATUS_COMMAND, STOPPED_TOOLTIP, Product,
    account_name, user, wait_until)

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build"
SCREENSHOTS = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(BUILD, "browser-screenshots", "stories")

STATUS, REQUEST_INFO = STATUS_COMMAND, "UIRequestInfoXCmdMsgStruct"
ANNOUNCE, WITHDRAW = 14, 15
# The lists a tray asks for when it has registered: characteristics, quarantine, then processes.
CHARACTERISTICS, QUARANTINE, PROCESSES = 4, 0, 3
MENU = ["Open Control Center", "Help", "Stop protection", "Exit"]
GERMAN_RUNNING_TOOLTIP = "KWZ TPN - der Schutz ist aktiv"


class Stories(unittest.TestCase):

    def install(self, *scenarios):
        self.product = Product(BUILD, list(scenarios), os.path.join(SCREENSHOTS, self._testMethodName[5:]))
        self.addCleanup(self.product.close)
        return self.product

    def start_protected_tray(self, session=1, uid=None):
        tray = self.product.start_tray(session, uid if uid is not None else user())
        tray.wait_until_protected()
        tray.see()
        return tray

    def registrations(self):
        """The registrations the agent got: the user name and channel of each status command with state 1."""
        return [(r["fields"][2], r["fields"][4]) for r in self.product.reports("command")
                if r.get("name") == STATUS and r["fields"][0] == 1]

    def test_first_start_and_registration(self):
        product = self.install("first-start.jsonl")
        tray = self.start_protected_tray()
        person = tray.person

        self.assertEqual(person.hover_icon(), RUNNING_TOOLTIP)
        person.screenshot("protection-active")
        self.assertEqual([t for t in tray.menu_texts() if t], MENU)
        # The tray registers, announces itself as the agent's interface, then asks for its lists.
        wait_until(lambda: (REQUEST_INFO, PROCESSES) in tray.commands(), "the tray to ask for the processes")
        self.assertEqual(tray.commands()[:5], [(STATUS, 1), (PROCESS_COMMAND, ANNOUNCE), (REQUEST_INFO, CHARACTERISTICS),
                                               (REQUEST_INFO, QUARANTINE), (REQUEST_INFO, PROCESSES)])
        self.assertEqual([name for name, _ in self.registrations()], [account_name(tray.uid)],
                         "the tray registers as its ordinary user")
        started = wait_until(lambda: tray.desktop.reports("started", "monitor-reports.jsonl"), "the process scanner")
        self.assertEqual(len(started), 1)

        person.choose("Exit")
        wait_until(lambda: not person.by_css(".trayicon"), "the icon to leave the notification area")
        person.screenshot("tray-closed")
        self.assertEqual(tray.ended(60), 0)
        wait_until(lambda: (STATUS, 0) in tray.commands(), "the tray to say goodbye")
        self.assertEqual(tray.commands()[-2:], [(PROCESS_COMMAND, WITHDRAW), (STATUS, 0)])

    def test_two_users_in_two_sessions_at_once(self):
        product = self.install("first-start.jsonl")
        first_uid = user()
        second_uid = user(after=first_uid)
        first = self.start_protected_tray(1, first_uid)
        second = self.start_protected_tray(2, second_uid)

        for tray in (first, second):
            self.assertEqual(len(tray.desktop.state()["icons"]), 1, "each session shows its own tray's icon")
            self.assertEqual(tray.person.hover_icon(), RUNNING_TOOLTIP)
            tray.person.screenshot("session-%d-protection-active" % tray.session)
        registered = self.registrations()
        self.assertEqual(sorted(name for name, _ in registered), sorted([account_name(first_uid), account_name(second_uid)]))
        self.assertEqual(len({channel for _, channel in registered}), 2, "each tray has its own channel")

        # Each user's activity reaches that user only: their own icon tells it, their own event log keeps it.
        channels = dict(registered)
        threats = {first: "Worm.Win32.First", second: "Trojan.Win32.Second"}
        for tray, threat in threats.items():
            product.tell_agent([{"op": "send", "channel": channels[account_name(tray.uid)], "message": "ReportableEventMsgStruct",
                                 "fields": ["ThreatDetected", [["threat", threat]]]}])
        for tray, threat in threats.items():
            wait_until(lambda: tray.person.hover_icon() == threat + " was found", "session %d's icon to tell" % tray.session)
            tray.person.screenshot("session-%d-activity" % tray.session)
        for tray, threat in threats.items():
            log = "log/UIEvent_%s.log" % account_name(tray.uid)
            wait_until(lambda: "threat=" + threat in product.data_file(log), "%s in the event log of %d" % (threat, tray.uid))
            self.assertEqual(product.data_file(log).count("ThreatDetected"), 1, product.data_file(log))

        # One user leaves: the other's tray and icon stay.
        first.person.choose("Exit")
        self.assertEqual(first.ended(60), 0)
        wait_until(lambda: second.person.hover_icon() == RUNNING_TOOLTIP, "session 2's icon after its animation")
        self.assertEqual(len(second.desktop.state()["icons"]), 1)
        self.assertIsNone(second.process.poll())
        second.person.screenshot("session-2-after-the-other-user-left")

    def test_agent_stopped_by_the_utility(self):
        product = self.install("first-start.jsonl")
        tray = self.start_protected_tray()

        status, output = product.utility("shutdown", PASSWORD, "30")
        self.assertEqual(status, 0, output)
        self.assertIn(": stopped,", product.service_state("KWZTPNAgent"))
        shutdowns = [r for r in product.reports("command") if r.get("name") == "ShutdownXCmdMsgStruct"]
        self.assertEqual([r.get("passwordOk") for r in shutdowns], [True])
        wait_until(lambda: (tray.desktop.tray_icon() or {}).get("tooltip") == STOPPED_TOOLTIP,
                   "the icon to say that the agent stopped")
        self.assertEqual(tray.person.hover_icon(), STOPPED_TOOLTIP)
        tray.person.screenshot("agent-stopped")
        self.assertIsNone(tray.process.poll(), "the tray stays while the agent is stopped")

    def test_language_switched_to_german(self):
        product = self.install("first-start.jsonl")
        tray = self.start_protected_tray()
        self.assertEqual(tray.person.hover_icon(), RUNNING_TOOLTIP)

        # The settings name German; the tray takes it at the user's next log-on to the session.
        product.reg("add", SETTINGS_KEY, "LanguageLocale", "REG_SZ", "DE_DE")
        tray.desktop.act({"action": "session.change", "event": SESSION_LOGON, "session": tray.session})
        wait_until(lambda: (tray.desktop.tray_icon() or {}).get("tooltip") == GERMAN_RUNNING_TOOLTIP,
                   "the icon to speak German")
        self.assertEqual(tray.person.hover_icon(), GERMAN_RUNNING_TOOLTIP)
        self.assertEqual(tray.desktop.state()["boxes"], [], "the change asks nothing and fails nowhere")
        tray.person.screenshot("german-tooltip")


if __name__ == "__main__":
    unittest.main()
