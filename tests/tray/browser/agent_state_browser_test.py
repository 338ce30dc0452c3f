"""The notification toast and the agent-state alerts of the real tray program, seen and used in
headless Chromium through the session's desktop. The test makes a machine with the product installed
(the watcher and the agent stand-in as its services, through the installer library), starts KWZTPNUI
in English and then in German, has the agent send a notification, a restart request, a removal start
and a shutdown detection, presses OK in the toast, "Remind me later" in the restart alert and Shut down
in the shutdown alert (the agent accepts the protected authorisation), and saves a screenshot of every
dialog in both languages. With the product's configuration installed, a detection the agent reports
while the toast shows brings the icon's balloon: the toast keeps the look's margin inside the work area
and the balloon stands clear of it. An ordinary user's Shut down is refused with a box and reaches no
agent.

    agent_state_browser_test.py OSLAYER_MACHINE HOST INSTALLER AGENT WATCHER TRAY MONITOR RESOURCES SCREENSHOTS CONFIG
"""
import os
import sys
import unittest

from tray_browser_support import DesktopInBrowserTest, TrayMachine, programs_from_arguments
from browser_view_support import wait_until  # noqa: E402  (on the path through the one above)

from selenium.webdriver.common.by import By  # noqa: E402

PROGRAMS, SCREENSHOTS = programs_from_arguments()
CONFIG = sys.argv.pop(1)
# How far the product's windows keep from the screen's edges; the balloons keep it too.
EDGE_MARGIN = 12
# A detection as the agent reports it: the configuration gives it a balloon and a toast of its own.
DETECTION = ["ThreatDetected", [["threat", "Trojan.Win32.Dropper"], ["path", "C:\\Users\\Public\\Downloads"]]]
PASSWORD = "browser-test"
NOBODY = 65534

TEXTS = {
    "EN_US": {"toast": "KWZ TPN", "restart": "Restart needed", "removal": "Removing a threat",
              "shutdown": "Protection service stopped", "title": "Scan finished", "link": "Details",
              "body": "<p>No threats were found. <span id=\"mirel_custom_link\" customHRef=\"https://example.com/\" "
                      "class=\"msgLink\">Details</span></p>"},
    "DE_DE": {"toast": "KWZ TPN", "restart": "Neustart erforderlich", "removal": "Bedrohung wird entfernt",
              "shutdown": "Schutzdienst beendet", "title": "Prüfung abgeschlossen", "link": "Einzelheiten",
              "body": "<p>Es wurden keine Bedrohungen gefunden. <span id=\"mirel_custom_link\" "
                      "customHRef=\"https://example.com/\" class=\"msgLink\">Einzelheiten</span></p>"},
}


def tray_machine(language):
    """A Windows XP machine whose agent holds the tray's shutdown authorisation, kept where only
    administrators read it."""
    return TrayMachine(PROGRAMS, language, "tray-browser-", "5.1", "x86", shutdown_password=PASSWORD, guarded=True,
                       config=CONFIG)


class AgentStateAlertsInBrowserTest(DesktopInBrowserTest):
    screenshots = SCREENSHOTS
    failure_screenshot = "agent-state-failed.png"

    def start_tray(self, machine, locale=None, user=None):
        """The tray program in session 1, registered with the agent, and its desktop in the browser."""
        self.driver.get(machine.start_tray(self, locale, user))

    def check_language(self, language, locale):
        texts = TEXTS[language]
        machine = tray_machine(language)
        self.addCleanup(machine.remove)
        self.start_tray(machine, locale)
        suffix = "-" + language.lower()[:2] + ".png"

        machine.send("NotificationMsgStruct", [0x03, "agent-browser", texts["title"], texts["body"], 0, 0, 320, 110, 0])
        toast = self.window(texts["toast"])
        # The agent's title heads the toast; its body is markup, so its link is an element of the page.
        self.in_page(toast, lambda: [
            element.text for element in self.driver.find_elements(By.CSS_SELECTOR, "#body .message_head, #mirel_custom_link")]
            == [texts["title"], texts["link"]], "the notification's title and link")
        self.shoot(toast, "toast" + suffix, headed=False)  # headed by its own title, closed by OK
        # A detection meanwhile: its balloon rises in the corner where the toast stands, and its own
        # toast waits for this one.
        self.check_corner(toast, lambda: machine.send("ReportableEventMsgStruct", DETECTION))
        self.driver.save_screenshot(os.path.join(SCREENSHOTS, "toast-and-balloon" + suffix))
        self.click_in(toast, "#Ok")
        self.until(lambda: ("UIProcessNotificationXCmdMsgStruct", ["agent-browser", 1]) in machine.commands(),
                    "the acknowledgement")
        # The detection's toast follows and closes by its display time.
        self.gone(texts["toast"])

        machine.send("RIDRemoveStartedMsgStruct")
        self.shoot(self.window(texts["removal"]), "removal-in-progress" + suffix)
        machine.send("RebootRequiredMsgStruct")
        self.gone(texts["removal"])
        restart = self.window(texts["restart"])
        self.shoot(restart, "restart-needed" + suffix)
        self.click_in(restart, "#RemindLater")
        self.until(lambda: any(name == "UIRebootLaterXCmdMsgStruct" for name, _ in machine.commands()),
                    "remind me later told to the agent")
        self.gone(texts["restart"])

        machine.send("AgentShutdownDetectedMsgStruct")
        shutdown = self.window(texts["shutdown"])
        self.shoot(shutdown, "shutdown-detected" + suffix)
        self.driver.save_screenshot(os.path.join(SCREENSHOTS, "agent-state-desktop" + suffix))

        # An administrator's Shutdown carries the protected authorisation, which the agent accepts.
        self.click_in(shutdown, "#Shutdown")
        self.until(lambda: any(report.get("name") == "ShutdownXCmdMsgStruct" and report.get("passwordOk")
                                for report in machine.reports_of("command")), "the agent shut down")
        self.gone(texts["shutdown"])

    def check_corner(self, toast, show_balloon):
        """The toast's rectangle, as the desktop got it from the program, keeps the look's margin from
        the screen's right edge and from the work area's bottom (the taskbar) and lies inside the work
        area; the balloon that `show_balloon` brings meanwhile does not overlap the toast as drawn. In
        the session's pixels. The tray ends the balloon by its own clock after ten seconds: the page
        notes the rectangles as it first draws the balloon, and the test reads that note."""
        script = """
            const [toast] = arguments;
            const screen = document.getElementById('screen');
            const measure = () => {
                const origin = screen.getBoundingClientRect();
                const scale = origin.width / parseFloat(screen.style.width);
                const box = e => { const r = e.getBoundingClientRect(); return [(r.left - origin.left) / scale,
                    (r.top - origin.top) / scale, (r.right - origin.left) / scale, (r.bottom - origin.top) / scale]; };
                const place = ['left', 'top', 'width', 'height'].map(side => parseFloat(toast.style[side]));
                const balloon = document.querySelector('.balloon');
                return balloon && {screen: [0, 0, parseFloat(screen.style.width), parseFloat(screen.style.height)],
                    work: box(document.getElementById('desktop')), drawn: box(toast), balloon: box(balloon),
                    rect: [place[0], place[1], place[0] + place[2], place[1] + place[3]]};
            };
            const observer = new MutationObserver(() => {
                const seen = measure();
                if (seen) { window.vqBalloonBesideToast = seen; observer.disconnect(); }
            });
            observer.observe(document.documentElement, {childList: true, subtree: true});"""
        self.driver.execute_script(script, toast)
        show_balloon()
        seen = self.until(lambda: self.driver.execute_script("return window.vqBalloonBesideToast"),
                          "the detection's balloon beside the toast")
        rounded = {name: [round(value, 1) for value in values] for name, values in seen.items()}
        screen, work, rect, drawn, balloon = (seen[name] for name in ("screen", "work", "rect", "drawn", "balloon"))
        self.assertGreaterEqual(screen[2] - rect[2], EDGE_MARGIN, "the toast at the screen's right edge: %s" % rounded)
        self.assertGreaterEqual(work[3] - rect[3], EDGE_MARGIN, "the toast at the taskbar: %s" % rounded)
        self.assertTrue(work[0] <= rect[0] and work[1] <= rect[1] and rect[2] <= work[2] and rect[3] <= work[3],
                        "the toast inside the work area: %s" % rounded)
        apart = balloon[2] <= drawn[0] or drawn[2] <= balloon[0] or balloon[3] <= drawn[1] or drawn[3] <= balloon[1]
        self.assertTrue(apart, "the balloon overlaps the toast: %s" % rounded)

    def test_english(self):
        self.check_language("EN_US", None)

    def test_german(self):
        self.check_language("DE_DE", "0407")

    def test_an_ordinary_users_shutdown_is_refused(self):
        machine = tray_machine("EN_US")
        self.addCleanup(machine.remove)
        self.start_tray(machine, user=NOBODY)
        machine.send("AgentShutdownDetectedMsgStruct")
        shutdown = self.window(TEXTS["EN_US"]["shutdown"])
        self.click_in(shutdown, "#Shutdown")
        box = wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, ".box"), "the refusal")[0]
        self.assertEqual(box.find_element(By.CSS_SELECTOR, ".text").text,
                         "Only an administrator can stop the protection service.")
        self.driver.save_screenshot(os.path.join(SCREENSHOTS, "shutdown-refused-en.png"))
        box.find_element(By.CSS_SELECTOR, 'button[data-button="ok"]').click()
        wait_until(lambda: not self.driver.find_elements(By.CSS_SELECTOR, ".box"), "the box answered")
        self.window(TEXTS["EN_US"]["shutdown"])
        self.assertFalse(any(name == "ShutdownXCmdMsgStruct" for name, _ in machine.commands()))


if __name__ == "__main__":
    unittest.main()
