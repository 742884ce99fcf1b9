"""Time to the first rows of zrcomm ui's table: from the opening of the page
(the navigation's start) until the table first renders rows, as the page
marks it (zrcomm-first-rows). Waits first until the page lists EXPECTED
devices, then opens it afresh REPEATS times; prints the median in ms.

  ui_first_rows.py URL EXPECTED REPEATS"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "scripts"))
from chromium_session import start_browser, stop_browser  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

url, expected, repeats = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
browser = start_browser(1280, 800)
try:
    browser.get(url)
    count = "return document.getElementById('count').textContent;"
    WebDriverWait(browser, 120, poll_frequency=0.5).until(
        lambda b: b.execute_script(count).startswith(f"{expected} devices"))
    times = []
    for _ in range(repeats):
        browser.get("about:blank")
        browser.get(url)
        WebDriverWait(browser, 60, poll_frequency=0.02).until(
            lambda b: b.execute_script("return document.body.dataset.firstRowsMs;"))
        times.append(browser.execute_script(
            "return performance.getEntriesByName('zrcomm-first-rows')[0].startTime;"))
    print(f"{statistics.median(times):.0f} {min(times):.0f} {max(times):.0f}")
finally:
    stop_browser(browser)
