"""The control centre of the real tray program, seen and used in headless Chromium through the
session's desktop. The test makes a machine with the product installed (the watcher and the agent
stand-in as its services, through the installer library; the agent holds the lists of its first-start
story), starts KWZTPNUI, opens the control centre as a second start with /open does, visits the six
pages by clicking their tabs, ticks the quarantined item and restores it, and saves a screenshot of
every page, in English and in German. In both languages the product's configuration is installed,
the agent reports the events the demo's story reports, and the activity page shows a whole row for
each (its picture loaded, its texts filled); the icon's menu speaks the language too; on the running
processes page, Quarantine is drawn as the primary action and Allow as available only while the
selected process is not a part of the system. Then, in
English, the commands on the lists, the stop and start of the agent as an administrator, and as an
ordinary user, who may start it but not stop it: the icon menu's Stop protection and the restart after
a new language each end in the box that says the command could not be sent, in the language the
program speaks (screenshots of both boxes). In both languages a program is added to the allowed
items from the file chooser and shows on the page once the agent has sent the list again.

    control_centre_browser_test.py OSLAYER_MACHINE HOST INSTALLER AGENT WATCHER TRAY MONITOR RESOURCES SCREENSHOTS CONFIG
"""
import io
import json
import os
import sys
import unittest

from tray_browser_support import DesktopInBrowserTest, TrayMachine, click_closing, programs_from_arguments
from browser_view_support import wait_until  # noqa: E402  (on the path through the one above)

from PIL import Image  # noqa: E402
from selenium.common.exceptions import WebDriverException  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

PROGRAMS, SCREENSHOTS = programs_from_arguments()
CONFIG = sys.argv.pop(1)
SCENARIOS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "outside", "agent", "scenarios")
FIRST_START = os.path.join(SCENARIOS, "first-start.jsonl")
DEMO = os.path.join(SCENARIOS, "demo.jsonl")
QUARANTINED = "Q-20261201-0001"
NOBODY = 65534
UI_SETTINGS = "HKLM\\SOFTWARE\\KWZ\\KWZ TPN\\TPN\\Ui"
RESTORE = 2
# On the running processes page: a part of the system (protected) and an ordinary process.
SYSTEM_PID = 1432
ORDINARY_PID = 3104
# The product's deep blue: the primary buttons' fill, at rest and under the pointer, and the other
# buttons' ink (their frame and label).
PRIMARY_FILLS = ((0x1f, 0x3a, 0x5f), (0x2b, 0x52, 0x88))

# What each page shows once it is filled, in each language: the proof that the tab loaded it.
TEXTS = {
    "EN_US": {"status": "Information center", "quarantined": "Items in the quarantine",
              "allowed": "These programs may run", "monitored": "watches these processes",
              "activity": "The events your protection recorded", "settings": "Remove threats automatically"},
    "DE_DE": {"status": "Informationszentrale", "quarantined": "Elemente in der Quarant\u00e4ne",
              "allowed": "Diese Programme laufen", "monitored": "\u00fcberwacht diese Prozesse",
              "activity": "Die Ereignisse, die Ihr Schutz aufgezeichnet hat",
              "settings": "Bedrohungen automatisch entfernen"},
}
# The icon's menu in each language, in its order.
MENUS = {
    "EN_US": ["Open Control Center", "Help", "Stop protection", "Exit"],
    "DE_DE": ["Kontrollzentrum \u00f6ffnen", "Hilfe", "Schutz anhalten", "Beenden"],
}
# The activity rows of the demo's events (a detection and its removal), in each language, sorted.
ACTIVITY_TEXTS = {
    "EN_US": ["Threat detected", "Threat removed"],
    "DE_DE": ["Bedrohung entfernt", "Bedrohung erkannt"],
}
# What the status page's counters say before their numbers.
COUNTER_CAPTIONS = {
    "EN_US": ["Threats removed", "Processes watched", "Behaviors watched"],
    "DE_DE": ["Entfernte Bedrohungen", "\u00dcberwachte Prozesse", "\u00dcberwachte Verhaltensweisen"],
}


def demo_events():
    """The reportable events the demo's agent sends (its rules' messages), in order."""
    events = []
    with open(DEMO, encoding="utf-8") as lines:
        for line in lines:
            for message in json.loads(line).get("send", []):
                if message["message"] == "ReportableEventMsgStruct":
                    events.append(message["fields"])
    return events


class ControlCentreInBrowserTest(DesktopInBrowserTest):
    screenshots = SCREENSHOTS
    profile_prefix = "control-centre-profile-"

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
            click_closing(found[0])
            return True
        self.in_dialog(title, click, css)

    def answer_box(self, button):
        # The desktop draws its boxes again whenever the session changes: a button found a moment ago
        # may have been replaced, and is looked for again.
        def press():
            try:
                found = self.driver.find_elements(By.CSS_SELECTOR, '.box button[data-button="%s"]' % button)
                if not found:
                    return None
                box = found[0].find_element(By.XPATH, "./ancestor::div[contains(concat(' ', @class, ' '), ' box ')]")
                number = box.get_attribute("data-box")
                found[0].click()
                return number
            except WebDriverException:
                return None
        number = wait_until(press, "a box with " + button)
        wait_until(lambda: not self.driver.find_elements(By.CSS_SELECTOR, '.box[data-box="%s"]' % number),
                   "the box answered")

    def start_centre(self, language, locale, shutdown_password=None, ordinary_user=False, more_languages=()):
        """The tray program registered with the agent, the desktop in the browser and the control
        centre open on its status page; the machine. The shutdown authorisation of `shutdown_password`
        is kept where only administrators read it, as the setup keeps it. With `ordinary_user` the
        program runs as an account that is no administrator, owning session 1 as a log-on would give
        it."""
        machine = TrayMachine(PROGRAMS, language, "control-centre-browser-", "6.1", "x64", FIRST_START,
                              shutdown_password, guarded=True, more_languages=more_languages, config=CONFIG)
        self.addCleanup(machine.remove)
        self.driver.get(machine.start_tray(self, locale, NOBODY if ordinary_user else None))
        machine.start_tray_again("/open")
        self.window("KWZ TPN")
        return machine

    def icon_menu(self):
        """The texts of the icon's menu, opened with a right click and closed again with Esc."""
        icon = wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, ".trayicon"), "the tray's icon")[0]
        ActionChains(self.driver).context_click(icon).perform()
        texts = wait_until(lambda: [item.text for item in self.driver.find_elements(By.CSS_SELECTOR, ".menu .item")],
                           "the icon's menu")
        self.driver.find_element(By.TAG_NAME, "body").send_keys(Keys.ESCAPE)
        wait_until(lambda: not self.driver.find_elements(By.CSS_SELECTOR, ".menu"), "the menu to close")
        return [text for text in texts if text]

    def activity_rows(self, count):
        """The activity page's rows once it shows `count` with every picture loaded: per row its
        picture's source, its event text and its details."""
        script = """
            const rows = [];
            for (let i = 0; document.getElementById('row' + i + '_1'); ++i) {
                const image = document.querySelector('#row' + i + '_1 img');
                const details = document.getElementById('details' + i);
                rows.push({source: image ? image.getAttribute('src') : null,
                           loaded: !!image && image.complete && image.naturalWidth > 0,
                           text: document.getElementById('row' + i + '_3').textContent,
                           details: details ? details.textContent : ''});
            }
            return rows;"""
        seen = []

        def whole():
            seen[:] = [self.driver.execute_script(script)]
            rows = seen[0]
            return rows if len(rows) == count and all(row["loaded"] for row in rows) else None
        try:
            return self.in_dialog("KWZ TPN", whole, "%d activity rows with their pictures loaded" % count)
        except AssertionError:
            raise AssertionError("the activity page showed %s" % seen)

    def check_language(self, language, locale):
        machine = self.start_centre(language, locale)
        centre = "KWZ TPN"
        suffix = "-" + language.lower()[:2] + ".png"
        texts = TEXTS[language]
        self.assertEqual(self.icon_menu(), MENUS[language])
        # The agent reports what it reports in the demo's story: each event becomes a row.
        events = demo_events()
        for fields in events:
            machine.send("ReportableEventMsgStruct", fields)

        def visit(tab, page, marker_selector):
            if tab:
                self.click_in(centre, tab)
            # The text, not only the element: the monitored and the activity pages share an element's id.
            self.page_shows(centre, marker_selector, texts[page])
            self.shoot(centre, "control-centre-" + page + suffix)

        visit(None, "status", "#InformationCenter")
        self.assert_headed_once(self.window(centre), "the control centre")
        self.check_status_layout(centre)
        # Each counter's caption comes first, so that one and many read alike.
        counters = self.in_dialog(centre, lambda: [cell.text.split("\n") for cell in self.driver.find_elements(
            By.CSS_SELECTOR, ".cc-counters td")], "the counters")
        self.assertEqual([cell[0] for cell in counters], COUNTER_CAPTIONS[language])
        visit("#TabOptions", "settings", "#AutoremoveOptionDescription")
        visit("#TabAllowed", "allowed", "#TdAllowedTabDescription")
        visit("#TabMonitored", "monitored", "#Description")
        self.check_primary_command_follows_the_selected_process(centre, suffix)
        visit("#TabActivity", "activity", "#Description")
        rows = self.activity_rows(len(events))
        threats = {dict(parameters)["threat"] for _, parameters in events}
        self.assertEqual(len({row["source"] for row in rows}), len({name for name, _ in events}),
                         "a picture for each kind of event: %s" % rows)
        self.assertEqual(sorted(row["text"].strip() for row in rows), ACTIVITY_TEXTS[language])
        for row in rows:
            self.assertNotIn("%", row["text"] + row["details"], row)
            self.assertTrue(any(threat in row["details"] for threat in threats), row)
        self.shoot(centre, "control-centre-activity-rows" + suffix)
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

    def looks_primary(self, title, css):
        """Whether the button `css` of the window's page is drawn as the primary action, filled deep
        blue, as the person sees it."""
        return self.deep_blue_share(title, css) > 1 / 3

    def looks_available(self, title, css):
        """Whether the white button `css` of the window's page is drawn as available, its frame and
        label in deep blue, as the person sees it; a refused one is washed out grey."""
        return self.deep_blue_share(title, css) > 1 / 20

    def deep_blue_share(self, title, css):
        """The share of the button `css` of the window's page drawn in the product's deep blue: its
        pixels in a screenshot of the desktop."""
        box = self.in_dialog(title, lambda: self.driver.execute_script(
            "const e = document.querySelector(arguments[0]); if (!e || !e.complete) return null;"
            "const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];", css), css)
        frame = self.window(title).find_element(By.TAG_NAME, "iframe").rect
        shot = Image.open(io.BytesIO(self.driver.get_screenshot_as_png())).convert("RGB")
        button = shot.crop((round(frame["x"] + box[0]), round(frame["y"] + box[1]),
                            round(frame["x"] + box[2]), round(frame["y"] + box[3])))
        pixels = list(button.getdata())
        filled = sum(1 for pixel in pixels if any(sum(abs(a - b) for a, b in zip(pixel, fill)) < 40
                                                  for fill in PRIMARY_FILLS))
        return filled / len(pixels)

    def check_primary_command_follows_the_selected_process(self, title, suffix):
        """A system program (protected: neither quarantined nor allowed) selected on the running
        processes page leaves Quarantine unmarked as the thing to do and Allow drawn refused; an
        ordinary process selected marks Quarantine again and draws Allow available."""
        for pid, ordinary in ((SYSTEM_PID, False), (ORDINARY_PID, True), (SYSTEM_PID, False)):
            # Its file's cell: a press on the row selects it without ticking it.
            self.click_in(title, "#processes_table tr:has(input[id='%d']) td:nth-child(4)" % pid)
            wait_until(lambda: self.looks_primary(title, "#Quarantine") == ordinary,
                       "Quarantine drawn %s the primary action with process %d selected"
                       % ("as" if ordinary else "other than as", pid))
            wait_until(lambda: self.looks_available(title, "#Allow") == ordinary,
                       "Allow drawn %s with process %d selected" % ("available" if ordinary else "refused", pid))
        self.shoot(title, "control-centre-monitored-system" + suffix)

    def check_status_layout(self, title):
        """The status page as drawn: the counters' cards line up with the panels above and below them,
        the information centre runs down to the page's margin, and the protection state's mark is
        drawn from a picture at least as large as it is shown (a smaller one shows its pixels)."""
        layout = self.in_dialog(title, lambda: self.driver.execute_script(
            "const box = s => { const e = document.querySelector(s); if (!e) return null;"
            " const r = e.getBoundingClientRect(); return {left: r.left, right: r.right, bottom: r.bottom}; };"
            "const mark = document.querySelector('#status_image img');"
            "if (!mark || !mark.complete) return null;"
            "return {top: box('.cc-status-top'), cards: [...document.querySelectorAll('.cc-counters td')].map("
            " td => { const r = td.getBoundingClientRect(); return {left: r.left, right: r.right}; }),"
            " messages: box('.cc-messages'), page: document.documentElement.clientHeight,"
            " mark: [mark.naturalWidth, mark.getBoundingClientRect().width]};"), "the status page laid out")
        top, cards, messages = layout["top"], layout["cards"], layout["messages"]
        for panel in (top, messages):
            self.assertAlmostEqual(cards[0]["left"], panel["left"], delta=1, msg="the first card against %s" % panel)
            self.assertAlmostEqual(cards[-1]["right"], panel["right"], delta=1, msg="the last card against %s" % panel)
        self.assertLessEqual(layout["page"] - messages["bottom"], 16, "empty page under the information centre")
        natural, shown = layout["mark"]
        self.assertGreaterEqual(natural, shown, "the protection state's mark is scaled up")

    def sent(self, machine, name, action, value):
        """Whether the agent got command `name` with `action` first and `value` among its fields."""
        return any(got == name and fields and fields[0] == action and value in fields
                   for got, fields in machine.commands())

    def registrations(self, machine):
        """How often the tray has registered with the agent (a status command saying it is there)."""
        return sum(1 for name, fields in machine.commands() if name == "UIStatusXCmdMsgStruct" and fields[:1] == [1])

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
        registrations = self.registrations(machine)
        self.click_in(centre, "#StartAgent")
        wait_until(lambda: self.registrations(machine) > registrations,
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
        registrations = self.registrations(machine)
        machine.run([PROGRAMS.agent, "--request", json.dumps({"op": "stop"})])
        self.in_dialog(centre, lambda: self.driver.find_elements(By.ID, "StartAgent"), "the start button")
        self.click_in(centre, "#StartAgent")
        wait_until(lambda: self.registrations(machine) > registrations,
                   "the tray registered with the started agent", 60)
        self.page_shows(centre, "#protection_status_top", "Your computer is protected")

    def shutdown_not_sent(self, text, screenshot):
        """The box of a shutdown that could not be sent, with `text` and the agent's name as its
        caption; a screenshot of it, then OK."""
        # The page draws its boxes again whenever the session changes: a box is read afresh each look.
        def shown():
            try:
                return [(box.find_element(By.CSS_SELECTOR, ".text").text, box.find_element(By.CSS_SELECTOR, ".title").text)
                        for box in self.driver.find_elements(By.CSS_SELECTOR, ".box")]
            except WebDriverException:
                return []
        boxes = wait_until(shown, "a box")
        self.assertEqual(boxes, [(text, "KWZ TPN Agent")])
        self.driver.save_screenshot(os.path.join(SCREENSHOTS, screenshot))
        self.answer_box("ok")

    def test_an_ordinary_user_is_told_that_the_agent_cannot_be_stopped_or_restarted(self):
        machine = self.start_centre("EN_US", None, "control-centre-test", ordinary_user=True, more_languages=("DE_DE",))
        centre = "KWZ TPN"
        icon = wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, ".trayicon"), "the tray's icon")[0]
        ActionChains(self.driver).context_click(icon).perform()

        # The page draws the menu again whenever the session changes: the item is looked for afresh.
        def choose_stop():
            try:
                items = [item for item in self.driver.find_elements(By.CSS_SELECTOR, ".menu .item")
                         if item.text == "Stop protection"]
                if items:
                    items[0].click()
                return bool(items)
            except WebDriverException:
                return False
        wait_until(choose_stop, "Stop protection in the icon's menu")
        self.shutdown_not_sent("The command to stop the protection service could not be sent.",
                               "shutdown-not-sent-en.png")

        self.click_in(centre, "#TabOptions")

        def choose_german():
            found = self.driver.find_elements(By.CSS_SELECTOR, "select[name='languageSelect']")
            if not found:
                return False
            self.driver.execute_script(
                "arguments[0].value = 'DE_DE'; arguments[0].dispatchEvent(new Event('change', {bubbles: true}));",
                found[0])
            return True
        self.in_dialog(centre, choose_german, "German chosen")
        self.click_in(centre, "#SaveSettings")
        box = wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, ".box .text"), "the restart question")[0]
        self.assertIn("muss neu starten, um die neue Sprache zu verwenden", box.text)
        self.answer_box("yes")
        self.shutdown_not_sent("Der Befehl zum Beenden des Schutzdienstes konnte nicht gesendet werden.",
                               "shutdown-not-sent-de.png")
        self.assertFalse(any(name == "ShutdownXCmdMsgStruct" for name, _ in machine.commands()))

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
        registrations = self.registrations(machine)
        self.click_in(centre, "#SaveSettings")
        box = wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, ".box .text"), "the restart question")[0]
        # The program speaks the new language as soon as the setting is saved.
        self.assertIn("muss neu starten, um die neue Sprache zu verwenden", box.text)
        self.answer_box("yes")
        wait_until(lambda: any(name == "ShutdownXCmdMsgStruct" for name, _ in machine.commands()), "the shutdown", 30)
        wait_until(lambda: self.registrations(machine) > registrations,
                   "the tray registered with the restarted agent", 60)
        self.click_in(centre, "#TabStatus")
        self.page_shows(centre, "#protection_status_top", "Ihr Computer ist gesch")
        self.assertEqual(machine.run([PROGRAMS.machine_tool, "reg", machine.root, "query", UI_SETTINGS, "LanguageLocale"]).split()[-1],
                         "DE_DE")

    def open_chooser(self, machine, centre):
        """The allowed items' Add clicked, the chooser shown on the program's folder; the chooser (drawn
        again with each change of the session)."""
        tools = os.path.join(machine.root, "drive_c", "Tools")
        os.makedirs(os.path.join(tools, "Reports"), exist_ok=True)
        with open(os.path.join(tools, "setup.exe"), "wb") as program:
            program.write(b"MZ setup")
        with open(os.path.join(tools, "notes.txt"), "wb") as notes:
            notes.write(b"notes")
        self.click_in(centre, "#TabOptions")
        self.click_in(centre, "#TabAllowed")
        self.page_shows(centre, "#trustees_table", "phototool.exe")
        self.click_in(centre, "#AddAllowed")
        wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, ".chooser"), "the chooser")
        row = wait_until(lambda: [r for r in self.driver.find_elements(By.CSS_SELECTOR, ".chooser .entry.folder")
                                  if r.get_attribute("data-name") == "Tools"], "the folder Tools")[0]
        ActionChains(self.driver).double_click(row).perform()
        wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, '.chooser .entry[data-name="setup.exe"]'),
                   "the chooser showing C:\\Tools")
        return self.driver.find_element(By.CSS_SELECTOR, ".chooser")

    def add_from_chooser(self, machine, centre, suffix):
        """Chooses setup.exe in the open chooser and presses its default button: the agent gets the
        addition with the program's MD5, and the page, filled again from the list the agent sends
        next, shows the program. Screenshots of the chooser and of the page with the program."""
        self.driver.find_element(By.CSS_SELECTOR, '.chooser .entry[data-name="setup.exe"]').click()
        self.driver.find_element(By.CSS_SELECTOR, ".chooser").screenshot(os.path.join(SCREENSHOTS, "file-chooser%s.png" % suffix))
        self.driver.find_element(By.CSS_SELECTOR, ".chooser .buttons button.default").click()
        wait_until(lambda: self.sent(machine, "UIProcessTrusteeXCmdMsgStruct", 10, "7b55f9da221c8707025c790c57548fb8"),
                   "the program's addition sent with its MD5", 30)
        self.assertTrue(self.sent(machine, "UIProcessTrusteeXCmdMsgStruct", 10, "C:\\Tools\\setup.exe"))
        wait_until(lambda: not self.driver.find_elements(By.CSS_SELECTOR, ".chooser"), "the chooser gone")
        # The list was emptied and asked for again: the program is on it beside the two it had.
        self.in_dialog(centre, lambda: all(name in self.driver.find_element(By.ID, "trustees_table").text
                                           for name in ("setup.exe", "acmebackup.exe", "phototool.exe")),
                       "the allowed list with the added program")
        self.shoot(centre, "control-centre-allowed-added%s.png" % suffix)

    def test_a_program_is_added_from_the_chooser(self):
        machine = self.start_centre("EN_US", None, "control-centre-test")
        centre = "KWZ TPN"
        self.open_chooser(machine, centre)
        shown = [r.get_attribute("data-name") for r in self.driver.find_elements(By.CSS_SELECTOR, ".chooser .entry[data-name]")]
        self.assertEqual(shown, ["Reports", "setup.exe"], "folders first, then the programs; no other files")
        self.add_from_chooser(machine, centre, "")

    def test_the_chooser_speaks_german_and_escape_cancels_it(self):
        machine = self.start_centre("DE_DE", "0407")
        centre = "KWZ TPN"
        chooser = self.open_chooser(machine, centre)
        self.assertIn("Abbrechen", chooser.text)
        self.assertIn("Programme (*.exe)", chooser.text)
        self.driver.find_element(By.CSS_SELECTOR, '.chooser .entry[data-name="setup.exe"]').click()
        ActionChains(self.driver).send_keys(Keys.ESCAPE).perform()
        wait_until(lambda: not self.driver.find_elements(By.CSS_SELECTOR, ".chooser"), "the chooser cancelled")
        self.assertFalse(any(name == "UIProcessTrusteeXCmdMsgStruct" and fields[:1] == [10]
                             for name, fields in machine.commands()), "nothing added")
        self.open_chooser(machine, centre)
        self.add_from_chooser(machine, centre, "-de")
        # From the agent's record once the chosen addition is in it (whatever the cancel sent came
        # before it, on the same channel): the cancelled chooser added nothing.
        additions = [fields for name, fields in machine.commands()
                     if name == "UIProcessTrusteeXCmdMsgStruct" and fields[:1] == [10]]
        self.assertEqual(len(additions), 1, "one addition, the chosen one's: %s" % additions)

    def test_english(self):
        self.check_language("EN_US", None)

    def test_german(self):
        self.check_language("DE_DE", "0407")


if __name__ == "__main__":
    unittest.main()
