"""The session's desktop in headless Chromium, used as a person uses it: hovers and clicks the
notification-area icon, picks an item of its menu, answers a message box, ticks a check box and
presses a button in an HTML dialog, closes a window. The actions the session received are checked,
and screenshots are saved for a person to look at.

    browser_view_browser_test.py BROWSER_VIEW_SERVER SCREENSHOT_FOLDER
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_view_support import ViewServer, start_browser, wait_until  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 else None
SCREENSHOTS = sys.argv.pop(1) if len(sys.argv) > 1 else tempfile.gettempdir()

DIALOG_WINDOW = "0x0000123400000001"
LOG_WINDOW = "0x0000123400000002"
TOAST_WINDOW = "0x0000123400000003"
ICON = "0x0000123400000001/1"


class BrowserTest(unittest.TestCase):
    """One browser session for the whole walk: starting Chromium is most of a test's cost. The window
    shows the session's 1280x800 screen at its own size: WebDriver misplaces clicks inside a scaled frame."""

    def setUp(self):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        self.server = ViewServer(PROGRAM)
        self.addCleanup(self.server.close)
        profile = tempfile.mkdtemp(prefix="browser-view-profile-")
        self.addCleanup(shutil.rmtree, profile, True)
        self.driver = start_browser(profile)
        self.addCleanup(self.driver.quit)

    def find(self, css, within=None):
        return wait_until(lambda: (within or self.driver).find_elements(By.CSS_SELECTOR, css), css)[0]

    def gone(self, css):
        wait_until(lambda: not self.driver.find_elements(By.CSS_SELECTOR, css), "no " + css)

    def screenshot(self, name):
        self.driver.save_screenshot(os.path.join(SCREENSHOTS, name))

    def policy_errors(self):
        return [entry["message"] for entry in self.driver.get_log("browser") if "Content Security Policy" in entry["message"]]

    def in_dialog(self):
        self.driver.switch_to.default_content()
        self.driver.switch_to.frame(self.find('.window[data-window="%s"] iframe' % DIALOG_WINDOW))

    def assertBalloonClearOf(self, balloon, window):
        """The balloon lies clear of the window (their rectangles on the page do not meet), and what is
        drawn at its middle is the balloon: nothing hides it."""
        balloon_box, window_box, on_top = self.driver.execute_script(
            "const [b, w] = arguments; const r = b.getBoundingClientRect(); const box = x => {"
            " const q = x.getBoundingClientRect(); return [q.left, q.top, q.right, q.bottom]; };"
            "return [box(b), box(w), b.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2))];",
            balloon, window)
        apart = (balloon_box[2] <= window_box[0] or window_box[2] <= balloon_box[0] or
                 balloon_box[3] <= window_box[1] or window_box[3] <= balloon_box[1])
        self.assertTrue(apart, "the balloon %s meets the window %s" % (balloon_box, window_box))
        self.assertTrue(on_top, "something is drawn over the balloon")

    def test_a_person_uses_the_desktop(self):
        driver = self.driver
        driver.get(self.server.url)
        self.assertEqual(driver.current_url, "http://127.0.0.1:%d/" % self.server.port)  # the token left the address

        # What the session shows: windows with captions, the foreground one marked, the taskbar,
        # the icon with its balloon, the message box over its owner, the links; texts as text.
        dialog_window = self.find('.window[data-window="%s"]' % DIALOG_WINDOW)
        log_window = self.find('.window[data-window="%s"]' % LOG_WINDOW)
        self.assertIn("foreground", dialog_window.get_attribute("class"))
        self.assertNotIn("foreground", log_window.get_attribute("class"))
        self.assertEqual(log_window.find_element(By.CSS_SELECTOR, ".title").text, "Scan log")
        self.assertEqual([t.text for t in driver.find_elements(By.CSS_SELECTOR, ".task")],
                         ["Scan log", "KWZ Protection", "Notification"])
        # A window whose style asks for no title bar gets none: its page heads itself.
        toast_window = self.find('.window[data-window="%s"]' % TOAST_WINDOW)
        self.assertEqual(toast_window.find_elements(By.CSS_SELECTOR, ".caption"), [])
        self.assertEqual(toast_window.get_attribute("aria-label"), "Notification")
        icon = self.find('.trayicon[data-icon="%s"]' % ICON)
        wait_until(lambda: driver.execute_script("return arguments[0].naturalWidth", icon.find_element(By.TAG_NAME, "img")) == 32,
                   "the icon's image")
        balloon = self.find(".balloon.info")
        self.assertEqual(balloon.find_element(By.CSS_SELECTOR, ".btitle").text, "Definitions updated")
        self.assertBalloonClearOf(balloon, toast_window)
        box = self.find('.box[data-box="7"]')
        self.assertEqual(box.find_element(By.CSS_SELECTOR, ".text").text, "Move <b>eicar.com</b> to quarantine?")
        self.assertEqual(box.find_element(By.CSS_SELECTOR, ".kind").get_attribute("class"), "kind question")
        self.assertEqual(box.find_element(By.CSS_SELECTOR, "button.default").text, "Yes")
        centres = driver.execute_script(
            "return [...arguments].map(e => { const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })",
            box, log_window)
        self.assertLess(abs(centres[0][0] - centres[1][0]), 2)
        self.assertLess(abs(centres[0][1] - centres[1][1]), 2)
        link = self.find("#link-list a")
        self.assertEqual(link.text, "Help: <i>quarantine</i>")
        self.assertEqual(link.get_attribute("rel"), "noopener noreferrer")
        # The panel of opened links goes away when the person dismisses it.
        self.find("#links-dismiss").click()
        wait_until(lambda: not self.find("#links").is_displayed(), "the dismissed links' panel to hide")

        # The dialog: the document with the host's later patch, its image through the desktop,
        # the page's handlers that call its script running in its frame, no other script: the
        # inline script and the handler that would run on the missing image's error have had their
        # turn once the page has loaded, and the mouse over the status would run the other.
        self.in_dialog()
        wait_until(lambda: driver.find_element(By.ID, "updated").text == "Definitions: today", "the later patch")
        image = driver.find_element(By.CSS_SELECTOR, ".band img")
        wait_until(lambda: driver.execute_script("return arguments[0].naturalWidth", image) == 24, "the dialog's image")
        save = driver.find_element(By.ID, "save")
        hover = "arguments[0].dispatchEvent(new MouseEvent(arguments[1], {bubbles: true})); return arguments[0].className"
        self.assertEqual(driver.execute_script(hover, save, "mouseover"), "hover")
        self.assertEqual(driver.execute_script(hover, save, "mouseout"), "")
        wait_until(lambda: driver.execute_script("return document.readyState") == "complete", "the dialog's page loaded")
        driver.execute_script(hover, driver.find_element(By.ID, "status"), "mouseover")
        self.assertIsNone(driver.find_element(By.TAG_NAME, "body").get_attribute("data-ran"))
        self.assertEqual(driver.execute_script(hover, save, "mouseover"), "hover")
        self.driver.switch_to.default_content()
        ActionChains(driver).move_to_element(icon).perform()
        tooltip = self.find(".tooltip")
        self.assertEqual(tooltip.text, "KWZ Protection: protected")
        self.screenshot("desktop.png")

        # The icon: a click, then its menu from a right click, and an item picked.
        icon.click()
        self.server.wait_for_action({"action": "icon.click", "icon": ICON}, "the icon's click")
        ActionChains(driver).context_click(icon).perform()
        clicked = self.server.wait_for_action({"action": "icon.rightclick", "icon": ICON}, "the icon's right click")
        self.assertTrue(1100 < clicked["x"] < 1280 and 760 < clicked["y"] < 800, clicked)
        menu = self.find('.menu[data-menu="3"]')
        items = menu.find_elements(By.CSS_SELECTOR, ".item")
        self.assertEqual([i.text for i in items], ["Open KWZ Protection", "Pause protection", "Update now", "Exit"])
        self.assertIn("default", items[0].get_attribute("class"))
        self.assertIn("grayed", items[2].get_attribute("class"))
        self.assertEqual(items[0].find_element(By.TAG_NAME, "u").text, "O")
        self.screenshot("menu.png")
        items[2].click()  # grayed: nothing
        items[1].click()
        self.server.wait_for_action({"action": "menu.choose", "menu": 3, "item": 32772}, "the menu's choice")
        self.gone(".menu")

        # The message box answered by a press on its button that dismisses the icon's menu, and a
        # release once the session has changed: a box the change left as it was is still the element
        # under the pointer, so the press and the release make its click.
        ActionChains(driver).context_click(icon).perform()
        self.find('.menu[data-menu="3"]')
        ActionChains(driver).click_and_hold(self.find('.box[data-box="7"] button[data-button="yes"]')).perform()
        self.server.wait_for_action({"action": "menu.dismiss", "menu": 3}, "the menu dismissed by the press")
        self.gone(".menu")
        ActionChains(driver).release().perform()
        self.server.wait_for_action({"action": "box.answer", "box": 7, "button": "yes"}, "the box's answer")
        self.gone(".box")
        self.find(".balloon").click()
        self.server.wait_for_action({"action": "balloon.click", "icon": ICON}, "the balloon's click")
        self.gone(".balloon")
        ActionChains(driver).double_click(icon).perform()
        self.server.wait_for_action({"action": "icon.doubleclick", "icon": ICON}, "the icon's double click")
        self.assertEqual(self.find(".balloon.warning .btitle").text, "Scan finished")
        self.assertBalloonClearOf(self.find(".balloon.warning"), toast_window)
        # Read, the balloon gets a short time-out from the next double click: the browser ends it then.
        ActionChains(driver).double_click(icon).perform()
        self.server.wait_for_action({"action": "balloon.timeout", "icon": ICON}, "the balloon's time-out")
        self.gone(".balloon")

        # The dialog: the check box ticked and the button pressed reach the host with the inputs'
        # values; the host's patches change the page without reloading it.
        self.in_dialog()
        driver.execute_script("window.vqNotReloaded = true")
        driver.find_element(By.ID, "onAccess").click()
        event = self.server.wait_for_action({"action": "dialog.event", "event": "click", "node": 5}, "the check box's click")
        self.assertEqual(event["window"], DIALOG_WINDOW)
        self.assertIn({"node": 5, "value": "on", "checked": True}, event["values"])
        wait_until(lambda: driver.find_element(By.ID, "status").text == "Scanning on access is on.", "the check box's patch")
        driver.find_element(By.ID, "onAccess").send_keys(Keys.ENTER)
        self.server.wait_for_action({"action": "dialog.event", "event": "keydown", "node": 5, "key": 13}, "Enter in the dialog")
        driver.find_element(By.ID, "save").click()
        self.server.wait_for_action({"action": "dialog.event", "event": "click", "node": 6}, "the button's click")
        wait_until(lambda: driver.find_element(By.ID, "status").text == "Settings saved.", "the button's patch")
        self.assertEqual(driver.find_element(By.ID, "save").get_attribute("disabled"), "true")
        self.assertTrue(driver.execute_script("return window.vqNotReloaded === true"))
        # Each patch applied in the frame is acknowledged, in order: the later one, the check box's, the button's.
        acks = lambda: [a["seq"] for a in self.server.actions() if a["action"] == "dialog.ack"]  # noqa: E731
        wait_until(lambda: 4 in acks(), "the last patch's acknowledgement")
        self.assertEqual(acks(), [2, 3, 4])

        # The frame keeps the browser's own behaviour out of the dialog.
        blocked = driver.execute_script("""
            const out = {};
            const key = (name, init, target) => {
                const e = new KeyboardEvent('keydown', Object.assign({key: name, bubbles: true, cancelable: true}, init));
                (target || document.body).dispatchEvent(e);
                return e.defaultPrevented;
            };
            out.f5 = key('F5');
            out.ctrlR = key('r', {ctrlKey: true});
            out.ctrlP = key('p', {ctrlKey: true});
            out.backspace = key('Backspace');
            out.altLeft = key('ArrowLeft', {altKey: true});
            out.plainA = key('a');
            out.enter = key('Enter');
            const other = (type) => { const e = new Event(type, {bubbles: true, cancelable: true}); document.body.dispatchEvent(e); return e.defaultPrevented; };
            out.contextmenu = other('contextmenu');
            const onControl = new MouseEvent('contextmenu', {bubbles: true, cancelable: true});
            document.getElementById('onAccess').dispatchEvent(onControl);
            out.contextmenuOnControl = onControl.defaultPrevented;
            out.dragstart = other('dragstart');
            out.drop = other('drop');
            out.selectstart = other('selectstart');
            out.cookie = (() => { try { return document.cookie; } catch (e) { return 'refused'; } })();
            out.parent = (() => { try { return window.parent.document.title; } catch (e) { return 'refused'; } })();
            return out;""")
        self.assertEqual(blocked, {"f5": True, "ctrlR": True, "ctrlP": True, "backspace": True, "altLeft": True,
                                   "plainA": False, "enter": False, "contextmenu": True, "contextmenuOnControl": False, "dragstart": True, "drop": True,
                                   "selectstart": True, "cookie": "refused", "parent": "refused"})
        self.screenshot("dialog.png")

        # A window closed with its caption's button.
        driver.switch_to.default_content()
        log_window.find_element(By.CSS_SELECTOR, ".close").click()
        self.server.wait_for_action({"action": "window.close", "window": LOG_WINDOW}, "the window's close")
        self.gone('.window[data-window="%s"]' % LOG_WINDOW)

        # A reload comes back to the whole current state, the dialog with all its patches.
        driver.refresh()
        self.in_dialog()
        wait_until(lambda: driver.find_element(By.ID, "status").text == "Settings saved.", "the patches after a reload")
        wait_until(lambda: driver.find_element(By.ID, "onAccess").is_selected(), "the ticked check box after a reload")
        driver.switch_to.default_content()
        self.assertEqual(len(driver.find_elements(By.CSS_SELECTOR, ".window")), 2)
        self.screenshot("after.png")
        self.assertEqual(self.policy_errors(), [])
        refused = [a for a in self.server.actions() if a["action"] not in ("dialog.event", "dialog.ack")]
        self.assertEqual([a["action"] for a in refused],
                         ["icon.click", "icon.rightclick", "menu.choose", "icon.rightclick", "menu.dismiss", "box.answer",
                          "balloon.click", "icon.click", "icon.click", "icon.doubleclick", "icon.click", "icon.click",
                          "icon.doubleclick", "balloon.timeout",
                          "window.activate", "window.close"])  # pressing a window activates it first, as on Windows


if __name__ == "__main__":
    unittest.main()
