"""Headless Chromium through WebDriver, as the demo's person (demo-person.py) and every test in a
real browser start it: one place, so that each of them meets the desktop in the same browser.

KWZ_WEBDRIVER_DELAY_MS=N makes every WebDriver command of this side wait N milliseconds before it
goes: the browser and the programs keep their pace while the side that drives them is slow, as on a
busy machine. Whatever a test must see before a clock of the page or of a program ends it, it then
sees only if it holds that clock, reads it from a record the page kept, or the clock is long against
its steps.
"""
import os
import time

DELAY_MS = int(os.environ.get("KWZ_WEBDRIVER_DELAY_MS", "0"))


def start_browser(profile):
    """Headless Chromium with its own profile folder `profile`; the caller quits it. Selenium is
    loaded only where a browser is wanted."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    class SlowedChrome(webdriver.Chrome):
        """Every command the driver sends, its elements' and actions' included, goes through execute."""

        def execute(self, driver_command, params=None):
            time.sleep(DELAY_MS / 1000)
            return super().execute(driver_command, params)

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1280,943",
                     "--user-data-dir=" + profile):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    chrome = SlowedChrome if DELAY_MS > 0 else webdriver.Chrome
    return chrome(service=Service("/usr/bin/chromedriver"), options=options)
