"""The agent's markup in the real tray program's dialogs, in headless Chromium: a behaviour
characteristic's name and a notification's title and body keep their formatting, and an image in any
of them whose error handler would press the dialog's own button (Trust in the threat alert, OK in the
toast) runs nothing: the agent gets only what the person pressed. The pages' own handlers still work: the hover
images of the alert's buttons and the sections of the removal report.

    agent_markup_browser_test.py OSLAYER_MACHINE HOST INSTALLER AGENT WATCHER TRAY MONITOR RESOURCES SCREENSHOTS SCENARIO
"""
import json
import os
import shutil
import sys
import tempfile
import unittest

from tray_browser_support import DesktopInBrowserTest, TrayMachine, programs_from_arguments
from browser_view_support import wait_until  # noqa: E402  (on the path through the one above)

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402

PROGRAMS, SCREENSHOTS = programs_from_arguments()
SCENARIO = sys.argv.pop(1)

UI_KEY = "HKLM\\SOFTWARE\\KWZ\\KWZ TPN\\TPN\\Ui"
NODE = 7001
REMOVE = 9
HOSTILE_NAME = ("Starts at <b>log-on</b>"
                "<img src=\"x.png\" onerror=\"document.getElementById('Trust').click()\">")
HOSTILE_TITLE = "Scan <b>finished</b><img src=\"x.png\" onerror=\"document.getElementById('Ok').click()\">"
HOSTILE_BODY = ("<p>No threats were <b>found</b>.<img src=\"x.png\" onerror=\"document.getElementById('Ok').click()\"></p>")


def scenario_with_hostile_characteristic(folder):
    """The detection story, its first characteristic (one the detection shows) named with markup
    that would press Trust as soon as the alert's page loads; the detection comes once the tray
    has the characteristics (after its request for them), so that the alert lists them."""
    with open(SCENARIO) as f:
        lines = [json.loads(line) for line in f if line.strip()]
    characteristics = next(line for line in lines if line.get("message") == "ConfigDataMsgStruct")
    characteristics["fields"][3][0][0] = HOSTILE_NAME
    detection = next(line for line in lines if any(m.get("message") == "MalwareDetectedMsgStruct" for m in line.get("send", [])))
    detection.update({"command": "UIRequestInfoXCmdMsgStruct", "action": 4})
    path = os.path.join(folder, "hostile-characteristic.jsonl")
    with open(path, "w") as f:
        f.writelines(json.dumps(line) + "\n" for line in lines)
    return path


def decisions(machine):
    return [r["fields"] for r in machine.reports_of("command") if r.get("name") == "UIProcessDetectedNodeXCmdMsgStruct"]


def acknowledgements(machine, key):
    return [fields for name, fields in machine.commands() if name == "UIProcessNotificationXCmdMsgStruct" and fields[:1] == [key]]


class AgentMarkupInBrowserTest(DesktopInBrowserTest):
    screenshots = SCREENSHOTS
    profile_prefix = "agent-markup-browser-profile-"
    failure_screenshot = "agent-markup-failed.png"

    def loaded(self, window):
        """Once the window's page and all its images have loaded, so that an image's error handler
        has had its turn."""
        self.in_page(window, lambda: self.driver.execute_script(
            "return document.readyState === 'complete' && Array.from(document.images).every(i => i.complete)"),
            "the page and its images")

    def hover_image(self, window, image_id, away_id):
        """The source of the image `image_id` before the pointer came, with the pointer over it, and
        after the pointer moved on to `away_id`."""
        def source_with_pointer_on(element_id, wanted):
            ActionChains(self.driver).move_to_element(self.driver.find_element(By.ID, element_id)).perform()
            source = self.driver.find_element(By.ID, image_id).get_attribute("src")
            return source if wanted(source) else None
        before = self.in_page(window, lambda: self.driver.find_element(By.ID, image_id).get_attribute("src"))
        over = self.in_page(window, lambda: source_with_pointer_on(image_id, lambda s: s != before), "the hover image")
        away = self.in_page(window, lambda: source_with_pointer_on(away_id, lambda s: s == before), "the image restored")
        return before, over, away

    def test_agent_markup_keeps_its_formatting_and_runs_nothing(self):
        folder = tempfile.mkdtemp(prefix="agent-markup-browser-")
        machine = TrayMachine(PROGRAMS, "EN_US", "agent-markup-browser-", "5.1", "x86",
                              script=scenario_with_hostile_characteristic(folder))
        self.addCleanup(machine.remove)
        self.addCleanup(shutil.rmtree, folder, True)
        # Remove goes to the agent at once, without the save-your-work prompt.
        machine.run([PROGRAMS.machine_tool, "reg", machine.root, "add", UI_KEY, "ShowSaveYourDocuments", "REG_DWORD", "0"])
        wait_until(lambda: machine.reports_of("ready"), "the agent service")
        self.driver.get(machine.start_tray(self))

        # The threat alert: the buttons' own hover images, and the name's formatting in its details
        # without the image.
        detected = self.shown_window("Threat detected")
        self.loaded(detected)
        before, over, away = self.hover_image(detected, "Remove", "threat")
        self.assertEqual([before.rsplit("/", 1)[1], over.rsplit("/", 1)[1], away], ["b_quarantine.png", "b_quarantine_f2.png", before])
        # The details view, which this alert does not offer for a known threat, holds them all the same.
        details = self.in_page(detected, lambda: self.driver.execute_script(
            "const d = document.getElementById('details_html');"
            "return d.textContent.includes('Starts at log-on') && "
            "[Array.from(d.querySelectorAll('b')).map(b => b.textContent), d.querySelectorAll('img[src$=\"x.png\"]').length];"),
            "the characteristics")
        self.assertEqual(details, [["log-on"], 0])
        self.click_in(detected, "#Remove")
        wait_until(lambda: decisions(machine), "the remove decision")
        self.assertEqual([d[:2] for d in decisions(machine)], [[REMOVE, NODE]], "only the person's Remove, no Trust")

        # The removal report's sections open and close with their links.
        removed = self.shown_window("Threat removed: invoice_viewer.exe")
        self.click_in(removed, "#more_details")

        def open_first_section():
            link = self.driver.find_element(By.CSS_SELECTOR, "#details_html a[style]")
            section = self.driver.execute_script(
                "let e = arguments[0].nextElementSibling; while (e && e.tagName !== 'DIV') e = e.nextElementSibling; return e;", link)
            closed = section.value_of_css_property("display")
            link.click()
            return [closed, section]
        closed, section = self.in_page(removed, open_first_section, "the report's first section")
        self.assertEqual(closed, "none")
        self.in_page(removed, lambda: section.value_of_css_property("display") == "block", "the section opened")
        self.shoot(removed, "agent-markup-report-section.png")

        # The toast: the title's and the body's formatting, no image; the agent hears of OK only when
        # it is pressed.
        machine.send("NotificationMsgStruct", [0x03, "agent-markup", HOSTILE_TITLE, HOSTILE_BODY, 0, 0, 320, 110, 0])
        toast = self.shown_window("KWZ TPN")
        self.loaded(toast)
        body = self.in_page(toast, lambda: self.driver.execute_script(
            "const b = document.getElementById('body');"
            "return b.textContent.includes('No threats were found.') && "
            "[b.querySelector('.message_head').textContent.trim(),"
            " Array.from(b.querySelectorAll('.message_head b')).map(e => e.textContent),"
            " Array.from(b.querySelectorAll('p b')).map(e => e.textContent), b.querySelectorAll('img').length];"),
            "the notification's title and body")
        self.assertEqual(body, ["Scan finished", ["finished"], ["found"], 0])
        self.shoot(toast, "agent-markup-toast.png", headed=False)  # headed by its own title, closed by OK
        self.click_in(toast, "#Ok")
        self.until(lambda: acknowledgements(machine, "agent-markup"), "the acknowledgement")
        self.gone("KWZ TPN")
        self.assertEqual(acknowledgements(machine, "agent-markup"), [["agent-markup", 1]])


if __name__ == "__main__":
    unittest.main()
