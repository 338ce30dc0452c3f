"""The tray program's threat alerts in headless Chromium: a machine with the product installed (the
agent stand-in as the agent service, running its detection-and-removal story, and the watcher), the
tray program KWZTPNUI in session 1, and its desktop opened in the browser. The agent reports a
detection, whose alert shows the program's names whole; the person clicks Remove in it, ticks "do
not show again" in the save-your-work prompt and presses Esc; the agent gets one remove decision and
answers with the removal, whose alert shows the removal report, whose process section the person opens
and closes again. Once in English and once in German (the only language folder installed), each alert
saved as a screenshot.

    threats_browser_test.py OSLAYER_MACHINE HOST INSTALLER AGENT WATCHER TRAY MONITOR RESOURCES SCREENSHOTS SCENARIO
"""
import os
import sys
import unittest

from tray_browser_support import DesktopInBrowserTest, TrayMachine, click_closing, programs_from_arguments
from browser_view_support import wait_until  # noqa: E402  (on the path through the one above)

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

PROGRAMS, SCREENSHOTS = programs_from_arguments()
SCENARIO = sys.argv.pop(1)

UI_KEY = "HKLM\\SOFTWARE\\KWZ\\KWZ TPN\\TPN\\Ui"
USER_LOCALES = {"EN_US": "0409", "DE_DE": "0407"}
NODE = 7001
# The detected program's name: the story's agent names no other program that led to it, so the name
# stands once.
SHOWN_NAMES = "invoice_viewer.exe"
REMOVE = 9
# The tray-log line of a detection that came while one of its node waited to be shown.
MERGED_AGAIN = "Detection %d merged into the waiting detection of its node" % NODE

TITLES = {
    "EN_US": {"detected": "Threat detected", "prompt": "Save your work", "removed": "Threat removed: invoice_viewer.exe"},
    "DE_DE": {"detected": "Bedrohung erkannt", "prompt": "Sichern Sie Ihre Arbeit",
              "removed": "Bedrohung entfernt: invoice_viewer.exe"},
}
# The removal's summary under the alert's lead line: the story stops one process and deletes one file
# and one registry entry.
REMOVAL_COUNTS = {
    "EN_US": ["1 process was stopped.", "1 file was deleted.", "1 registry entry was deleted."],
    "DE_DE": ["1 Prozess wurde beendet.", "1 Datei wurde gelöscht.", "1 Registrierungseintrag wurde gelöscht."],
}
# The characteristics the stopped process showed, as the story's catalogue names them (in the agent's
# words, whatever the tray's language).
PROCESS_CHARACTERISTICS = ["Starts at log-on", "Downloads programs"]
# The removal alert's summary and what lies around it, as the page lays them out now; null until the
# summary holds the line it is given.
REMOVED_LAYOUT = (
    "function removedLayout(lastLine) {"
    " const box = s => { const r = document.querySelector(s).getBoundingClientRect();"
    "  return {top: r.top, bottom: r.bottom, left: r.left, right: r.right}; };"
    " const summary = document.getElementById('description');"
    " if (!summary || !summary.textContent.includes(lastLine)) return null;"
    " return {text: summary.innerText, scroll: summary.scrollHeight, client: summary.clientHeight,"
    "  summary: box('#description'), facts: box('.view-summary .facts'), link: box('#more_details'),"
    "  choice: box('.choice'), close: box('#malware_removed_close'), height: window.innerHeight};"
    "}")


def product_machine(test, language):
    """A Windows XP machine with the product installed as its setup installs it, the agent playing the
    detection-and-removal story and only the story's language installed; gone when `test` ends."""
    machine = TrayMachine(PROGRAMS, language, "threats-browser-", "5.1", "x86", script=SCENARIO)
    test.addCleanup(machine.remove)
    # The person wants to be reminded to save before a removal, and to choose about samples.
    machine.run([PROGRAMS.machine_tool, "reg", machine.root, "add", UI_KEY, "ShowSaveYourDocuments", "REG_DWORD", "1"])
    machine.run([PROGRAMS.machine_tool, "reg", machine.root, "add", UI_KEY, "AutoSubmissions", "REG_DWORD", "0"])
    wait_until(lambda: machine.reports_of("ready"), "the agent service")
    return machine


def decisions(machine):
    return [r["fields"] for r in machine.reports_of("command") if r.get("name") == "UIProcessDetectedNodeXCmdMsgStruct"]


class ThreatAlertsInBrowserTest(DesktopInBrowserTest):
    screenshots = SCREENSHOTS
    profile_prefix = "threats-browser-profile-"
    failure_screenshot = "threats-failed.png"

    def run_story(self, language):
        machine = product_machine(self, language)
        # The user's locale names the language when the tray's own choice is not installed.
        self.driver.get(machine.start_tray(self, locale=USER_LOCALES[language]))
        titles = TITLES[language]

        detected = self.shown_window(titles["detected"])
        self.in_page(detected, lambda: self.driver.find_elements(By.ID, "Remove") and
                     self.driver.find_element(By.ID, "threat").text == "Trojan.Win32.Dropper")
        self.check_names_whole(detected)
        self.shoot(detected, "threat-detected-%s.png" % language)
        self.in_page(detected, lambda: self.driver.find_element(By.ID, "submit").is_selected())
        self.in_page(detected, lambda: click_closing(self.driver.find_element(By.ID, "Remove")) or True)

        prompt = self.shown_window(titles["prompt"])
        self.shoot(prompt, "save-your-work-%s.png" % language)
        self.assertEqual(decisions(machine), [], "Remove with the reminder on sends nothing yet")

        def tick_and_escape():
            box = self.driver.find_element(By.ID, "dont_show")
            box.click()
            # Focused without another click, which would untick it again.
            box.send_keys(Keys.ESCAPE)
            return True
        self.in_page(prompt, tick_and_escape)

        # One remove decision, with the alert's ticked submit box carried over.
        wait_until(lambda: decisions(machine), "the remove decision")
        removed = self.shown_window(titles["removed"])
        # The removal report waits in the second view.
        self.in_page(removed, lambda: self.driver.find_element(By.ID, "details_html").get_attribute("textContent").strip())
        self.check_removal_summary(removed, language)
        self.shoot(removed, "threat-removed-%s.png" % language)
        # The report's second view: the report, hidden until now, shows the removed program.
        self.assertFalse(self.in_page(removed, lambda: [self.driver.find_element(By.ID, "details_html").is_displayed()])[0])
        # The tray registers twice, itself and through the watcher, and the story's agent answers each
        # registration with the detection. The second one came either while the first waited to be
        # shown, and merged into it (the tray log says so), or once the first was shown: its alert then
        # lies over the removal's, as the alert that comes last does, and the person raises the
        # removal's alert before using it.
        again = self.until(lambda: MERGED_AGAIN in machine.product_log() or self.shown_windows(titles["detected"]),
                           "the second detection, shown or merged into the first", 60.0)
        if again is not True:
            self.raise_window(again[0])
        self.in_page(removed, lambda: self.driver.find_element(By.ID, "more_details").click() or True)
        self.in_page(removed, lambda: "invoice_viewer.exe" in self.driver.find_element(By.ID, "details_html").text)
        self.check_report_view(removed)
        self.shoot(removed, "threat-removed-details-%s.png" % language)
        self.check_process_section(removed, language)
        self.assertEqual(decisions(machine), [[REMOVE, NODE, 1]])
        stored = []

        def prompt_turned_off():
            stored.append(machine.run([PROGRAMS.machine_tool, "reg", machine.root, "query", UI_KEY, "ShowSaveYourDocuments"]))
            return stored[-1].split()[-1] == "0x0"
        try:
            wait_until(prompt_turned_off, "the prompt turned off in the machine's settings")
        except AssertionError:
            self.driver.save_screenshot(os.path.join(SCREENSHOTS, self.failure_screenshot))
            raise AssertionError(stored[-1] + machine.product_log(3000))
        self.driver.save_screenshot(os.path.join(SCREENSHOTS, "threats-desktop-%s.png" % language))

    def check_names_whole(self, window):
        """The detected program's names stand whole in the alert: wrapped where the line is too short,
        neither cut off nor running under the check box below the facts."""
        seen = []

        def laid_out():
            seen[:] = [self.driver.execute_script(
                "const cell = document.getElementById('imagename');"
                "const link = document.getElementById('mirel_custom_link');"
                "const facts = document.querySelector('.view-summary .facts');"
                "const summary = document.getElementById('description');"
                "const choice = document.querySelector('.choice');"
                "if (!cell || !link || !facts || !summary || !choice) return null;"
                "return {names: link.innerText, wider: cell.scrollWidth - cell.clientWidth,"
                " taller: cell.scrollHeight - cell.clientHeight,"
                " under: Math.max(facts.getBoundingClientRect().bottom, summary.getBoundingClientRect().bottom)"
                "  - choice.getBoundingClientRect().top};")]
            return seen[0] and seen[0]["names"] == SHOWN_NAMES
        try:
            self.in_page(window, laid_out, "the names in the alert")
        except AssertionError:
            raise AssertionError("the names' cell showed %s" % seen)
        self.assertLessEqual(seen[0]["wider"], 0, "the names run past their cell: %s" % seen[0])
        self.assertLessEqual(seen[0]["taller"], 0, "the names are cut at their cell's bottom: %s" % seen[0])
        self.assertLessEqual(seen[0]["under"], 0, "the facts run under the check box: %s" % seen[0])

    def assert_clear_of_each_other(self, layout):
        """The summary, the facts and the details link stand in this order, and neither they nor the
        check box and the Close button overlap one another or leave the page."""
        for upper, lower in (("summary", "facts"), ("facts", "link")):
            self.assertLessEqual(layout[upper]["bottom"], layout[lower]["top"],
                                 "the %s runs into the %s: %s" % (upper, lower, layout))
        parts = ["summary", "facts", "link", "choice", "close"]
        for i, one in enumerate(parts):
            for other in parts[i + 1:]:
                a, b = layout[one], layout[other]
                apart = (a["bottom"] <= b["top"] or b["bottom"] <= a["top"] or
                         a["right"] <= b["left"] or b["right"] <= a["left"])
                self.assertTrue(apart, "the %s and the %s overlap: %s" % (one, other, layout))
            self.assertLessEqual(layout[one]["bottom"], layout["height"], "the %s is cut off: %s" % (one, layout))

    def check_report_view(self, window):
        """The report's view uses the room the summary's had: the report reaches down to the way back,
        which stands just above the check box, its long registry key wraps inside it, and nothing
        leaves the page."""
        layout = self.in_page(window, lambda: self.driver.execute_script(
            "const box = s => { const r = document.querySelector(s).getBoundingClientRect();"
            " return {top: r.top, bottom: r.bottom, left: r.left, right: r.right}; };"
            "if (!document.body.classList.contains('show-details')) return null;"
            "const report = document.getElementById('details_html');"
            "return {report: box('#details_html'), back: box('#back_link_text'), choice: box('.choice'),"
            " height: window.innerHeight, wider: report.scrollWidth - report.clientWidth};"), "the report's view")
        self.assertLessEqual(layout["wider"], 0, "the report runs past its right edge: %s" % layout)
        self.assertLessEqual(layout["report"]["bottom"], layout["back"]["top"], "the report runs into the way back: %s" % layout)
        self.assertLessEqual(layout["back"]["bottom"], layout["choice"]["top"], "the way back runs into the check box: %s" % layout)
        self.assertLessEqual(layout["choice"]["top"] - layout["back"]["bottom"], 12,
                             "the report leaves its room empty above the check box: %s" % layout)
        self.assertLessEqual(layout["choice"]["bottom"], layout["height"], "the check box is cut off: %s" % layout)

    def check_process_section(self, window, language):
        """The report's first section, the stopped process, opens with a click on its line: its plus
        turns into a minus, its line names the program once, and the characteristics it lists stand
        under their heading. A second click closes it and brings the plus back."""
        state = (
            "const link = document.querySelector('#details_html a[style]');"
            "let section = link.nextElementSibling;"
            "while (section && section.tagName !== 'DIV') section = section.nextElementSibling;"
            "const mark = link.querySelector('img');"
            "return {open: getComputedStyle(section).display !== 'none', mark: mark.getAttribute('src'),"
            " loaded: mark.complete, drawn: mark.naturalWidth > 0, label: link.innerText.trim(),"
            " characteristics: Array.from(section.querySelectorAll('table tr')).map(r => r.innerText.trim())};")

        def once(open_wanted):
            found = self.driver.execute_script(state)
            return found if found["open"] == open_wanted and found["loaded"] else None
        self.click_in(window, "#details_html a[style]")
        opened = self.in_page(window, lambda: once(True), "the process's section open")
        self.assertEqual([opened["mark"], opened["drawn"]], ["minus.gif", True], "the open section's mark: %s" % opened)
        self.assertEqual(opened["label"], '"%s"' % SHOWN_NAMES, "the section's line: %s" % opened)
        self.assertEqual(opened["characteristics"], PROCESS_CHARACTERISTICS, "the process's characteristics: %s" % opened)
        # The person scrolls the report down to the section's last characteristic to read it.
        self.in_page(window, lambda: ActionChains(self.driver).scroll_to_element(
            self.driver.find_elements(By.CSS_SELECTOR, "#details_html div table tr")[-1]).perform() or True)
        self.shoot(window, "threat-removed-section-%s.png" % language)
        self.click_in(window, "#details_html a[style]")
        closed = self.in_page(window, lambda: once(False), "the process's section closed")
        self.assertEqual([closed["mark"], closed["drawn"]], ["plus.gif", True], "the closed section's mark: %s" % closed)

    def check_removal_summary(self, window, language):
        """The removal's summary shows whole without a scroll bar, in its place between the lead line
        and the facts; a summary too long for its room scrolls there instead of pushing the facts, the
        link or the check box out of their places or being cut."""
        counts = REMOVAL_COUNTS[language]
        layout = self.in_page(window, lambda: self.driver.execute_script(
            REMOVED_LAYOUT + "return removedLayout(arguments[0]);", counts[-1]), "the removal's summary")
        self.assertEqual([line for line in layout["text"].split("\n") if line.strip()][-len(counts):], counts,
                         "the summary's count lines")
        self.assertLessEqual(layout["scroll"], layout["client"], "the summary scrolls although it fits: %s" % layout)
        self.assert_clear_of_each_other(layout)
        # Many more count lines, as a report listing more than this story removes would give, laid out
        # and scrolled to their end; then the summary as the program wrote it again.
        many = self.in_page(window, lambda: self.driver.execute_script(
            REMOVED_LAYOUT + "const summary = document.getElementById('description');"
            "const shown = summary.innerHTML;"
            "summary.insertAdjacentHTML('beforeend', (arguments[0] + '<br>').repeat(12));"
            "const layout = removedLayout(arguments[0]);"
            "summary.scrollTop = summary.scrollHeight;"
            "layout.scrolled = summary.scrollTop;"
            "summary.innerHTML = shown;"
            "return layout;", counts[-1]), "the long summary")
        self.assertGreater(many["scroll"], many["client"], "the long summary is not longer than its room: %s" % many)
        self.assertGreater(many["scrolled"], 0, "a long summary does not scroll: %s" % many)
        self.assert_clear_of_each_other(many)

    def test_detection_remove_prompt_and_removal_in_english(self):
        self.run_story("EN_US")

    def test_detection_remove_prompt_and_removal_in_german(self):
        self.run_story("DE_DE")


if __name__ == "__main__":
    unittest.main()
