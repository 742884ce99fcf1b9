"""Headless Chromium under Selenium, for the web interface's browser tests,
its screenshots and its benchmark. Chromium and its driver are found on
PATH, or where ZRCOMM_CHROMIUM and ZRCOMM_CHROMEDRIVER say; every start
uses a fresh profile and the flags that keep it from reaching the network
on its own (updates, sync, background requests)."""
import os
import shutil
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

QUIET_FLAGS = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-dev-shm-usage",
]


def _found(variable, names):
    chosen = os.environ.get(variable)
    if chosen:
        return chosen
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    raise SystemExit(f"no {names[0]} on PATH; install it or set {variable}")


def start_browser(width=1280, height=800):
    """A Chrome WebDriver with a window of width x height; quit() it, then
    remove its .zrcomm_profile directory (see stop_browser)."""
    profile = tempfile.mkdtemp(prefix="zrcomm-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = _found("ZRCOMM_CHROMIUM", ["chromium", "chromium-browser"])
    for flag in QUIET_FLAGS:
        options.add_argument(flag)
    options.add_argument(f"--user-data-dir={profile}")
    options.add_argument(f"--window-size={width},{height}")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses root
    service = Service(executable_path=_found("ZRCOMM_CHROMEDRIVER", ["chromedriver"]))
    browser = webdriver.Chrome(service=service, options=options)
    browser.zrcomm_profile = profile
    return browser


def stop_browser(browser):
    try:
        browser.quit()
    finally:
        shutil.rmtree(browser.zrcomm_profile, ignore_errors=True)
