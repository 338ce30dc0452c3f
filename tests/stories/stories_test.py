"""The product's stories as a person lives them: the product installed in a throw-away machine, the
tray program running as an ordinary user in a session, the agent stand-in playing its part, and the
person at the session's desktop in headless Chromium. Each story checks what the person sees and
what the agent got, in the order it got it, and saves screenshots for a person to look at.

    stories_test.py BUILD_FOLDER SCREENSHOT_FOLDER [unittest arguments, e.g. Stories.test_first_start]
"""
import ntpath
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from product_machine import (  # noqa: E402
    EXIT_COMMAND, OPEN_COMMAND, PASSWORD, PROCESS_COMMAND, RUNNING_TOOLTIP, SESSION_LOGON, SETTINGS_KEY, STATUS_COMMAND,
    STOPPED_TOOLTIP, Product, account_name, user, wait_until)

BUILD = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build"
SCREENSHOTS = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.path.join(BUILD, "browser-screenshots", "stories")

STATUS, REQUEST_INFO = STATUS_COMMAND, "UIRequestInfoXCmdMsgStruct"
ANNOUNCE, WITHDRAW = 14, 15
# The lists a tray asks for when it has registered: characteristics, quarantine, then processes.
CHARACTERISTICS, QUARANTINE, PROCESSES = 4, 0, 3
MENU = ["Open Control Center", "Help", "Stop protection", "Exit"]
GERMAN_RUNNING_TOOLTIP = "KWZ TPN - der Schutz ist aktiv"
# The detection of the agent's scenario (detection-and-removal.jsonl), and the person's answers.
DETECTED_NODE, DETECTED_NODE_ID, DETECTED_THREAT = "UIProcessDetectedNodeXCmdMsgStruct", 7001, "Trojan.Win32.Dropper"
DETECTED_PATH = "C:\\Documents and Settings\\alice\\Local Settings\\Temp\\invoice_viewer.exe"
REMOVE, TRUST = 9, 6
REMOVED_ITEM, TRUSTED_ITEM = "Q-20261214-0001", "T-0003"
RID_COMMAND, RESTORE = "UIProcessRidXCmdMsgStruct", 2
TRUSTEE_COMMAND, DELETE = "UIProcessTrusteeXCmdMsgStruct", 8
ALLOWED_ITEMS = 1
STOPPED_STATUS = "Your computer is not protected: the protection service is stopped."
DETECTION = {"op": "send", "message": "MalwareDetectedMsgStruct", "fields": [
    DETECTED_NODE_ID, 0, DETECTED_PATH, "0101", DETECTED_THREAT, "Trojan", "Downloads and installs further programs.",
    DETECTED_PATH, "", 3]}
DOWNLOAD_COMMAND = "UIDownloadUpdateXCmdMsgStruct"
UPDATE_DETAILS = "Faster scans, and an activity view you can filter by user."
UPDATE_OFFER = {"op": "send", "message": "SoftwareUpdateAvailableStruct", "fields": [
    "Version 5.2.0.2503 is available", "https://www.kwz.example/releases/5.2", "5.2.0.2503", UPDATE_DETAILS]}


def firsts(tray):
    """The commands the agent got from the tray, in wire order: (class name, first field) each."""
    return [(name, fields[0]) for name, fields in tray.commands()]


class Stories(unittest.TestCase):

    def install(self, *scenarios, administrators=()):
        self.product = Product(BUILD, list(scenarios), os.path.join(SCREENSHOTS, self._testMethodName[5:]), administrators)
        self.addCleanup(self.product.close)
        return self.product

    def start_protected_tray(self, session=1, uid=None):
        tray = self.product.start_tray(session, uid if uid is not None else user())
        tray.wait_until_protected()
        tray.see()
        # What the person saw last, however the story ended.
        self.addCleanup(tray.person.screenshot, "session-%d-at-the-end" % session)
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
        wait_until(lambda: (REQUEST_INFO, PROCESSES) in firsts(tray), "the tray to ask for the processes")
        self.assertEqual(firsts(tray)[:5], [(STATUS, 1), (PROCESS_COMMAND, ANNOUNCE), (REQUEST_INFO, CHARACTERISTICS),
                                               (REQUEST_INFO, QUARANTINE), (REQUEST_INFO, PROCESSES)])
        self.assertEqual([name for name, _ in self.registrations()], [account_name(tray.uid)],
                         "the tray registers as its ordinary user")
        started = wait_until(lambda: tray.desktop.reports("started", "monitor-reports.jsonl"), "the process scanner")
        self.assertEqual(len(started), 1)

        person.choose(EXIT_COMMAND)
        wait_until(lambda: not person.by_css(".trayicon"), "the icon to leave the notification area")
        person.screenshot("tray-closed")
        self.assertEqual(tray.ended(60), 0)
        wait_until(lambda: (STATUS, 0) in firsts(tray), "the tray to say goodbye")
        self.assertEqual(firsts(tray)[-2:], [(PROCESS_COMMAND, WITHDRAW), (STATUS, 0)])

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
        # The icon tells it for a few seconds by its tray's clock, while the pointer rests on it: what
        # each tooltip said is read from what each person's page kept of it.
        channels = dict(registered)
        threats = {first: "Worm.Win32.First", second: "Trojan.Win32.Second"}
        for tray, threat in threats.items():
            product.tell_agent([{"op": "send", "channel": channels[account_name(tray.uid)], "message": "ReportableEventMsgStruct",
                                 "fields": ["ThreatDetected", [["threat", threat]]]}])
        for tray, threat in threats.items():
            wait_until(lambda: [threat + " was found"] in tray.person.shown(".tooltip"), "session %d's icon to tell" % tray.session)
            tray.person.screenshot("session-%d-activity" % tray.session)
        for tray, threat in threats.items():
            told = [texts[0] for texts in tray.person.shown(".tooltip")]
            self.assertEqual([text for text in told if text.endswith(" was found")], [threat + " was found"],
                             "session %d's icon told %s" % (tray.session, told))
        for tray, threat in threats.items():
            log = "log/UIEvent_%s.log" % account_name(tray.uid)
            wait_until(lambda: "threat=" + threat in product.data_file(log), "%s in the event log of %d" % (threat, tray.uid))
            self.assertEqual(product.data_file(log).count("ThreatDetected"), 1, product.data_file(log))

        # One user leaves: the other's tray and icon stay.
        first.person.choose(EXIT_COMMAND)
        self.assertEqual(first.ended(60), 0)
        wait_until(lambda: second.person.hover_icon() == RUNNING_TOOLTIP, "session 2's icon after its animation")
        self.assertEqual(len(second.desktop.state()["icons"]), 1)
        self.assertIsNone(second.process.poll())
        second.person.screenshot("session-2-after-the-other-user-left")

    def test_language_switched_to_german_at_the_next_log_on(self):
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

    def test_detection_removed_quarantined_and_restored(self):
        # The removal was the agent's own, for no user of the session: only an administrator restores it.
        administrator = user()
        product = self.install("detection-and-removal.jsonl", administrators=[account_name(administrator)])
        tray = self.start_protected_tray(uid=administrator)
        person = tray.person

        alert = tray.dialog("#Remove", "the threat alert")
        self.assertEqual(person.text_in(alert, "#threat"), DETECTED_THREAT)
        person.screenshot("threat-detected")
        person.click_in(alert, "#Remove")
        person.wait_gone(alert, "the threat alert to close")
        removed = tray.dialog("#malware_removed_close", "the threat-removed alert")
        self.assertEqual(person.text_in(removed, "#threat"), DETECTED_THREAT)
        person.screenshot("threat-removed")
        # The person opens the Control Center before closing the alert: it comes over the alert and
        # covers its Close, and the person raises the alert to press it.
        person.choose(OPEN_COMMAND)
        centre = tray.dialog("#TabStatus", "the Control Center")
        self.assertEqual(tray.desktop.top_window(), centre, "the Control Center comes over the alert")
        person.screenshot("control-center-over-the-alert")
        person.click_in(removed, "#Close")
        person.wait_gone(removed, "the threat-removed alert to close")

        # The agent restores what it is asked to, and tells the tray with the restoration's report.
        product.tell_agent([{"op": "on", "command": RID_COMMAND, "action": RESTORE, "send": [
            {"message": "RIDRestoredMsgStruct", "fields": [REMOVED_ITEM, product.agent_report("restoration-complete.xml"), ""]}]}])
        person.click_in(centre, "#TabOptions")
        person.click_in(centre, "#TabQuarantined")
        tray.page_shows(centre, "#quarantine_table", "invoice_viewer.exe")
        person.screenshot("quarantine-page")
        person.click_in(centre, "input[id='%s']" % REMOVED_ITEM)
        person.click_in(centre, "#Restore")
        tray.person.answer_box("yes")
        restored = tray.window_titled("Restoration finished")
        self.assertEqual(person.text_in(restored, "#filename"), "invoice_viewer.exe")
        person.fresh(lambda: "invoice_viewer.exe" not in person.text_in(centre, "#quarantine_table"),
                     "the restored item to leave the quarantine page")
        person.screenshot("restoration-finished")

        decisions = [(name, fields) for name, fields in tray.commands() if name in (DETECTED_NODE, RID_COMMAND)]
        self.assertEqual(decisions[0][0], DETECTED_NODE)
        self.assertEqual(decisions[0][1][:2], [REMOVE, DETECTED_NODE_ID])
        self.assertEqual([(name, fields[0], REMOVED_ITEM in fields) for name, fields in decisions[1:]],
                         [(RID_COMMAND, RESTORE, True)])

    def test_detection_trusted_then_deleted_from_the_allowed_items(self):
        product = self.install("detection-and-removal.jsonl")
        tray = self.start_protected_tray()
        person = tray.person

        alert = tray.dialog("#Trust", "the threat alert")
        person.screenshot("threat-detected")
        person.click_in(alert, "#Trust")
        person.wait_gone(alert, "the threat alert to close")
        # The agent trusts the program the person trusts: its allowed items hold it from now on.
        wait_until(lambda: (DETECTED_NODE, TRUST) in firsts(tray), "the trust decision")
        product.tell_agent([{"op": "add-list-item", "list": ALLOWED_ITEMS, "message": "TrusteeListItemAddedMsgStruct",
                             "fields": [TRUSTED_ITEM, "2026-12-14T08:12:40Z", DETECTED_PATH, account_name(tray.uid),
                                        "invoice-viewer-1", 0, 0, 0]}])
        person.choose(OPEN_COMMAND)
        centre = tray.dialog("#TabStatus", "the Control Center")
        person.click_in(centre, "#TabOptions")
        person.click_in(centre, "#TabAllowed")
        tray.page_shows(centre, "#trustees_table", "invoice_viewer.exe")
        person.screenshot("allowed-items")
        person.click_in(centre, "input[id='%s']" % TRUSTED_ITEM)
        person.click_in(centre, "#DeleteAllowed")
        tray.person.answer_box("yes")
        person.fresh(lambda: "invoice_viewer.exe" not in person.text_in(centre, "#trustees_table"),
                     "the allowed items without the deleted one")
        person.screenshot("allowed-item-deleted")

        decisions = [(name, fields) for name, fields in tray.commands() if name in (DETECTED_NODE, TRUSTEE_COMMAND)]
        self.assertEqual([(name, fields[0]) for name, fields in decisions], [(DETECTED_NODE, TRUST), (TRUSTEE_COMMAND, DELETE)])
        self.assertEqual(decisions[0][1][1], DETECTED_NODE_ID)
        self.assertIn(TRUSTED_ITEM, decisions[1][1])

    def test_update_offered_and_downloaded(self):
        # Only an administrator installs updates.
        administrator = user()
        product = self.install("first-start.jsonl", administrators=[account_name(administrator)])
        downloads = product.layout["DATA_FOLDER"] + "\\Updates"
        installer = downloads + "\\KWZTPNSetup-5.2.0.2503.exe"
        elsewhere = "C:\\Users\\Public\\Downloads\\KWZTPNSetup-5.2.0.2503.exe"
        # The installer stand-in records its run beside itself, as the user who runs it.
        for folder in (downloads, ntpath.dirname(elsewhere)):
            os.makedirs(product.host_path(folder), exist_ok=True)
            os.chmod(product.host_path(folder), 0o1777)
        product.tell_agent([{"op": "place-update", "path": installer}, {"op": "place-update", "path": elsewhere}])
        # The machine keeps a file's rights as the host does: a program the agent writes is made
        # runnable, as a downloaded program is on the computer the machine plays.
        for placed in (installer, elsewhere):
            wait_until(lambda: os.path.exists(product.host_path(placed)), "the agent to place " + placed)
            os.chmod(product.host_path(placed), 0o755)
        tray = self.start_protected_tray(uid=administrator)
        person = tray.person

        # The first download ends in a file outside the download folder: the person is told the
        # update failed, and that file is not run.
        product.tell_agent([UPDATE_OFFER])
        offer = tray.window_titled("Update available")
        self.assertEqual(person.text_in(offer, "#details"), UPDATE_DETAILS)
        person.screenshot("update-offered")
        person.click_in(offer, "#Update")
        progress = tray.window_titled("Updating")
        wait_until(lambda: DOWNLOAD_COMMAND in [name for name, _ in tray.commands()], "the download command")
        person.screenshot("update-downloading")
        product.tell_agent([{"op": "send", "message": "SoftwareUpdateDownloadedStruct", "fields": [elsewhere]}])
        failed = tray.window_titled("Update failed")
        person.wait_gone(progress, "the progress to close")
        person.screenshot("update-outside-the-download-folder")
        person.click_in(failed, "#Close")
        person.wait_gone(failed, "the failure to close")
        self.assertFalse(os.path.exists(product.host_path(elsewhere) + ".ran"), "a file outside the download folder ran")

        # The second ends in the download folder: the downloaded installer runs from there.
        product.tell_agent([UPDATE_OFFER])
        person.click_in(tray.window_titled("Update available"), "#Update")
        progress = tray.window_titled("Updating")
        product.tell_agent([{"op": "send", "message": "SoftwareUpdateDownloadedStruct", "fields": [installer]}])
        person.wait_gone(progress, "the progress to close")
        wait_until(lambda: os.path.exists(product.host_path(installer) + ".ran"), "the installer to run")
        self.assertFalse(os.path.exists(product.host_path(elsewhere) + ".ran"))
        self.assertEqual([name for name, _ in tray.commands()].count(DOWNLOAD_COMMAND), 2)

    def test_shutdown_detected_then_shut_down_by_an_administrator_and_started_again(self):
        administrator = user()
        product = self.install("first-start.jsonl", administrators=[account_name(administrator)])
        tray = self.start_protected_tray(uid=administrator)
        person = tray.person

        product.tell_agent([{"op": "send", "message": "AgentShutdownDetectedMsgStruct"}])
        alert = tray.dialog("#Shutdown", "the shutdown alert")
        person.screenshot("shutdown-detected")
        person.click_in(alert, "#Shutdown")
        person.wait_gone(alert, "the shutdown alert to close")
        wait_until(lambda: ": stopped," in product.service_state("KWZTPNAgent"), "the agent to stop")
        shutdowns = [r for r in product.reports("command") if r.get("name") == "ShutdownXCmdMsgStruct"]
        self.assertEqual([r.get("passwordOk") for r in shutdowns], [True], "the tray's authorisation was the right one")
        wait_until(lambda: (tray.desktop.tray_icon() or {}).get("tooltip") == STOPPED_TOOLTIP, "the icon to say stopped")

        person.choose(OPEN_COMMAND)
        centre = tray.dialog("#StartAgent", "the Control Center's start button")
        tray.page_shows(centre, "#protection_status_top", STOPPED_STATUS)
        person.screenshot("status-page-stopped")
        registrations = [fields[0] for name, fields in tray.commands() if name == STATUS].count(1)
        person.click_in(centre, "#StartAgent")
        wait_until(lambda: [fields[0] for name, fields in tray.commands() if name == STATUS].count(1) > registrations,
                   "the tray to register with the started agent")
        self.assertIn(": running", product.service_state("KWZTPNAgent"))
        tray.page_shows(centre, "#protection_status_top", "Your computer is protected")
        wait_until(lambda: (tray.desktop.tray_icon() or {}).get("tooltip") == RUNNING_TOOLTIP, "the icon to say protected")
        person.screenshot("status-page-protected-again")

    def test_agent_stopped_by_the_utility_while_its_dialogs_are_open(self):
        administrator = user()
        product = self.install("first-start.jsonl", administrators=[account_name(administrator)])
        tray = self.start_protected_tray(uid=administrator)
        person = tray.person
        person.choose(OPEN_COMMAND)
        centre = tray.dialog("#TabStatus", "the Control Center")
        tray.page_shows(centre, "#protection_status_top", "Your computer is protected")
        product.tell_agent([UPDATE_OFFER])
        person.click_in(tray.window_titled("Update available"), "#Update")
        progress = tray.window_titled("Updating")
        product.tell_agent([DETECTION])
        alert = tray.dialog("#Remove", "the threat alert")
        person.screenshot("agent-dialogs-open")

        status, output = product.utility("shutdown", PASSWORD, "30")
        self.assertEqual(status, 0, output)
        self.assertIn(": stopped,", product.service_state("KWZTPNAgent"))
        shutdowns = [r for r in product.reports("command") if r.get("name") == "ShutdownXCmdMsgStruct"]
        self.assertEqual([r.get("passwordOk") for r in shutdowns], [True])
        for window, what in ((progress, "the update's progress"), (alert, "the threat alert")):
            person.wait_gone(window, what + " to close")
        tray.page_shows(centre, "#protection_status_top", STOPPED_STATUS)
        tray.dialog("#StartAgent", "the Control Center's start button")
        self.assertTrue(person.window(centre)[0].is_displayed(), "the Control Center stays")
        wait_until(lambda: (tray.desktop.tray_icon() or {}).get("tooltip") == STOPPED_TOOLTIP,
                   "the icon to say that the agent stopped")
        self.assertEqual(person.hover_icon(), STOPPED_TOOLTIP)
        person.screenshot("agent-stopped")
        self.assertIsNone(tray.process.poll(), "the tray stays while the agent is stopped")

    def test_language_switched_to_german_in_the_control_center(self):
        product = self.install("first-start.jsonl")
        tray = self.start_protected_tray()
        person = tray.person
        person.choose(OPEN_COMMAND)
        centre = tray.dialog("#TabStatus", "the Control Center")
        person.click_in(centre, "#TabOptions")
        tray.person.choose_in(centre, "select[name=languageSelect]", "DE_DE")
        person.screenshot("german-chosen")
        person.click_in(centre, "#SaveSettings")
        # Saved, and already in German: the agent would take the new language after a restart,
        # which the person leaves for later.
        saved = tray.person.answer_box("no")
        self.assertIn("Ihre Einstellungen wurden gespeichert.", saved)
        centre = tray.dialog("#TabStatus", "the Control Center")
        tray.page_shows(centre, "body", "Bedrohungen automatisch entfernen")
        person.screenshot("control-center-in-german")
        self.assertEqual(tray.person.hover_icon(), GERMAN_RUNNING_TOOLTIP)
        self.assertIn("DE_DE", product.reg("query", SETTINGS_KEY, "LanguageLocale"))


if __name__ == "__main__":
    unittest.main()
