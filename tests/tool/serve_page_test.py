"""The site service's page in headless Chromium: the change log under the
table and a device's history on its page, filled from the inventory.
    serve_page_test.py URL SCREENSHOT_DIR
Exits 1 with the reason when the page does not show them."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
from chromium_session import start_browser, stop_browser  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

WAIT_S = 20
RENAMED = 'lab "3" \\ east'
DEVICE = "02:5a:c6:12:01:03"


def table_rows(browser, table_id):
    return browser.execute_script(
        "return Array.from(document.querySelectorAll('#%s tbody tr'),"
        " (tr) => Array.from(tr.cells, (td) => td.textContent));" % table_id)


def wait_for(browser, what, condition):
    try:
        return WebDriverWait(browser, WAIT_S, poll_frequency=0.1).until(lambda b: condition(b))
    except Exception:
        sys.exit("FAIL: waited in vain for " + what + "; the change log: %r, the history: %r" %
                 (table_rows(browser, "change-log-table"), table_rows(browser, "member-history")))


def main():
    url, shots = sys.argv[1], sys.argv[2]
    os.makedirs(shots, exist_ok=True)
    browser = start_browser()
    try:
        browser.get(url)
        wait_for(browser, "the change log with the rename by the API and the one by send",
                 lambda b: b.find_element(By.ID, "change-log").is_displayed() and
                 any(r[1] == "tech (api from 127.0.0.1)" and r[3] == DEVICE and
                     r[4] == "field11 sim-0003 → " + RENAMED and r[5].startswith("confirmed (")
                     for r in table_rows(b, "change-log-table")) and
                 any(r[2] == "send" and "lab-8" in r[4] for r in table_rows(b, "change-log-table")))
        browser.execute_script("document.getElementById('change-log').scrollIntoView()")
        browser.save_screenshot(os.path.join(shots, "serve-change-log.png"))
        browser.execute_script("location.hash = '#/device/%s'" % DEVICE)
        wait_for(browser, "the device's history",
                 lambda b: b.find_element(By.ID, "history").is_displayed() and
                 [r[1:] for r in table_rows(b, "member-history")] == [["field11", "sim-0003", RENAMED]])
        configurations = table_rows(browser, "device-changes")
        if [r[1:4] + [r[4].split(" (")[0]] for r in configurations] != [
                ["tech (api from 127.0.0.1)", "serve", "field11 sim-0003 → " + RENAMED, "confirmed"]]:
            sys.exit("FAIL: the device's configurations: %r" % configurations)
        seen = browser.find_element(By.ID, "history-seen").text
        if not seen.startswith("First seen 20"):
            sys.exit("FAIL: the sightings read %r" % seen)
        browser.execute_script("document.getElementById('history').scrollIntoView()")
        browser.save_screenshot(os.path.join(shots, "serve-device.png"))
    finally:
        stop_browser(browser)
    print("PASS")


main()
