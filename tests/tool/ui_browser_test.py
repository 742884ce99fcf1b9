"""The web interface in a real browser (headless Chromium), against the
simulator: run by ui_test.sh inside the host namespace, where zrcomm ui
serves on 127.0.0.1.

  ui_browser_test.py URL DEVICES_JSON SHOTS_DIR WANT_DIR

URL is what zrcomm ui printed; DEVICES_JSON the simulator's device list
(simulate --json). When the test wants the simulator changed, it creates
WANT_DIR/NAME ("later": one device more, "stop": none, "pause" and
"resume": zrcomm ui stopped and continued) and waits until the script
creates WANT_DIR/NAME.done."""
import http.client
import http.server
import json
import os
import signal
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
from chromium_session import start_browser, stop_browser  # noqa: E402
from selenium.common.exceptions import StaleElementReferenceException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

URL, DEVICES_JSON, SHOTS, WANT_DIR = sys.argv[1:5]
# Stopped by the script, the browser still quits (see main's finally).
signal.signal(signal.SIGTERM, lambda *_: sys.exit("FAIL: stopped by the script"))
MARKUP = '<img src=x onerror="window.pwned=1"><script>window.pwned=2</script>'
WAIT_S = 20

parsed = urllib.parse.urlsplit(URL)
HOST = parsed.netloc
TOKEN = urllib.parse.parse_qs(parsed.query)["token"][0]


def fail(message):
    raise SystemExit("FAIL: " + message)


def identities():
    found = {}
    with open(DEVICES_JSON) as lines:
        for line in lines:
            device = json.loads(line)
            found[device["address"]] = device["record"]["field14"]
    return found


def ask_script(name):
    open(os.path.join(WANT_DIR, name), "w").close()
    deadline = time.monotonic() + 60
    while not os.path.exists(os.path.join(WANT_DIR, name + ".done")):
        if time.monotonic() > deadline:
            fail("the script did not do " + name)
        time.sleep(0.1)


def download(path):
    connection = http.client.HTTPConnection(parsed.hostname, parsed.port, timeout=10)
    connection.request("GET", path + "?token=" + TOKEN)
    response = connection.getresponse()
    body = response.read()
    connection.close()
    if response.status != 200:
        fail(f"{path}: status {response.status}")
    return response.getheader("Content-Type"), body


def check_exports(changed):
    kind, body = download("/export.csv")
    lines = body.decode().split("\r\n")
    if not kind.startswith("text/csv") or lines[0] != '"device","answering","address","interface","name","ip","netmask"':
        fail("the CSV starts %r" % lines[0])
    if len([line for line in lines if line]) != 22 or not any('"lab-two"' in line for line in lines):
        fail("the CSV holds %d lines" % len(lines))
    kind, body = download("/export.json")
    devices = json.loads(body)
    named = [d for d in devices if d["identity"] == changed]
    if len(devices) != 21 or named[0]["record"]["field11"] != "lab-two":
        fail("the JSON export holds %d devices" % len(devices))
    kind, body = download("/capture.pcap")
    if body[:4] not in (b"\xd4\xc3\xb2\xa1", b"\xa1\xb2\xc3\xd4") or len(body) < 24 + 16 * 21:
        fail("the capture is no pcap of the session (%d bytes)" % len(body))


def status_of(method, path, headers, host=HOST):
    connection = http.client.HTTPConnection(parsed.hostname, parsed.port, timeout=10)
    connection.putrequest(method, path, skip_host=True)
    connection.putheader("Host", host)
    for key, value in headers.items():
        connection.putheader(key, value)
    connection.putheader("Content-Length", "0")
    connection.endheaders()
    response = connection.getresponse()
    response.read()
    connection.close()
    return response.status


def check_refusals(device_id):
    origin = "http://" + HOST
    query = "?token=" + TOKEN
    device_path = "/api/device?id=" + urllib.parse.quote(device_id)
    cases = [
        # (what, method, path, headers, host, expected status)
        ("a page with the token", "GET", "/" + query, {}, HOST, 200),
        ("a page without the token", "GET", "/", {}, HOST, 403),
        ("device data without the token", "GET", device_path, {}, HOST, 403),
        ("device data with a wrong token", "GET", device_path + "&token=" + "0" * 32, {}, HOST, 403),
        ("device data with the token", "GET", device_path + "&token=" + TOKEN, {}, HOST, 200),
        ("a foreign Host", "GET", "/" + query, {}, "attacker.example:" + str(parsed.port), 403),
        ("a foreign Host with the listening port", "GET", "/" + query, {}, "zrcomm.example:" + str(parsed.port), 403),
        ("a change with the header and the page's Origin", "POST", "/api/discover",
         {"X-Zrcomm-Token": TOKEN, "Origin": origin}, HOST, 200),
        ("a change from a foreign Origin", "POST", "/api/discover",
         {"X-Zrcomm-Token": TOKEN, "Origin": "http://attacker.example"}, HOST, 403),
        ("a change without an Origin", "POST", "/api/discover", {"X-Zrcomm-Token": TOKEN}, HOST, 403),
        ("a change with the token in the query only", "POST", "/api/discover" + query,
         {"Origin": origin}, HOST, 403),
        ("a change with the cookie only", "POST", "/api/discover",
         {"Origin": origin, "Cookie": "zrcomm_token_%d=%s" % (parsed.port, TOKEN)}, HOST, 403),
    ]
    for what, method, path, headers, host, expected in cases:
        got = status_of(method, path, headers, host)
        if got != expected:
            fail(f"{what}: status {got}, not {expected}")


class Recorder(http.server.BaseHTTPRequestHandler):
    """A server on another port of the same host, as any local program may
    run: it keeps every header line that browsers send it."""
    heard = []

    def do_GET(self):
        Recorder.heard.append(str(self.headers))
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.end_headers()
        self.wfile.write(b"another server\n")

    def log_message(self, *args):
        pass


def check_other_port(browser):
    """Nothing the browser sends to another port of the host on its own
    carries the token."""
    other = http.server.HTTPServer(("127.0.0.1", 0), Recorder)
    threading.Thread(target=other.serve_forever, daemon=True).start()
    try:
        browser.get("http://127.0.0.1:%d/" % other.server_address[1])
        wait(browser, "the other server's page", lambda b: "another server" in b.page_source)
    finally:
        other.shutdown()
        other.server_close()
    if not Recorder.heard:
        fail("the browser did not reach the other server")
    for headers in Recorder.heard:
        if TOKEN in headers:
            fail("the browser sent the token to another port: " + headers)
    browser.get(URL)


def check_phone(browser, named):
    """At phone width every row's name and address are in sight, with no
    sideways scrolling."""
    browser.set_window_size(390, 844)
    wait(browser, "the cards of the phone layout",
         lambda b: b.execute_script("return getComputedStyle(document.querySelector('#rows tr')).display") == "block")
    layout = browser.execute_script("""
      const width = document.documentElement.clientWidth;
      const names = Array.from(document.querySelector('#headings').children, (th) => th.textContent);
      const out = {scroll: document.documentElement.scrollWidth - width, hidden: []};
      for (const tr of document.querySelectorAll('#rows tr')) {
        for (const label of ['name', 'address']) {
          const td = tr.cells[names.indexOf(label)];
          const box = td.getBoundingClientRect();
          if (box.width === 0 || box.left < 0 || box.right > width || td.scrollWidth > td.clientWidth + 1)
            out.hidden.push(tr.dataset.id + ' ' + label);
        }
      }
      return out;""")
    if layout["scroll"] > 0:
        fail("at 390 px the page scrolls sideways by %d px" % layout["scroll"])
    if layout["hidden"]:
        fail("at 390 px these are not in sight: %s" % layout["hidden"][:5])
    text = browser.find_element(By.CSS_SELECTOR, '#rows tr[data-id="%s"]' % named).text
    if "lab-two" not in text:
        fail("the renamed device's card reads %r" % text)


def states(browser):
    """Each row's state, without the conflict said after it."""
    return browser.execute_script(
        "return Array.from(document.querySelectorAll('#rows td.state'), (td) => td.textContent.split(';')[0]);")


def wait(browser, what, condition):
    try:
        # The live table renders rows anew as devices answer.
        return WebDriverWait(browser, WAIT_S, poll_frequency=0.1,
                             ignored_exceptions=[StaleElementReferenceException]).until(
                                 lambda b: condition(b))
    except Exception:
        fail("waited in vain for " + what + "; the page says: " +
             browser.find_element(By.TAG_NAME, "body").text[:2000])


def rows(browser):
    """identity -> (row element's cells as texts), from the rendered table."""
    script = """
      const out = {};
      for (const tr of document.querySelectorAll('#rows tr'))
        out[tr.dataset.id] = Array.from(tr.cells, (td) => td.textContent);
      return out;"""
    return browser.execute_script(script)


def headings(browser):
    return browser.execute_script(
        "return Array.from(document.querySelectorAll('#headings th'), (th) => th.textContent);")


def cell(browser, device_id, heading):
    found = rows(browser).get(device_id)
    if found is None:
        return None
    return found[headings(browser).index(heading)]


def click(browser, what, locate):
    """Clicks what locate finds, again when a new rendering replaced it."""
    def clicked(b):
        locate(b).click()
        return True
    wait(browser, what, clicked)


def open_device(browser, device_id):
    click(browser, "the link of " + device_id,
          lambda b: b.find_element(By.CSS_SELECTOR, '#rows tr[data-id="%s"] a' % device_id))
    wait(browser, "the device page of " + device_id,
         lambda b: b.find_element(By.ID, "device-heading").text == "Device " + device_id and
         b.find_elements(By.CSS_SELECTOR, "#fields input"))


def fill(browser, member, value):
    field = browser.find_element(By.ID, "field-" + member)
    field.clear()
    field.send_keys(value)


def send_form(browser):
    browser.find_element(By.ID, "review").click()
    wait(browser, "the preview of the changes", lambda b: b.find_element(By.ID, "preview").is_displayed())
    changes = [li.text for li in browser.find_elements(By.CSS_SELECTOR, "#changes li")]
    browser.find_element(By.ID, "send").click()
    outcome = wait(browser, "an outcome", lambda b: b.find_element(By.ID, "outcome").get_attribute("data-outcome"))
    return changes, outcome, browser.find_element(By.ID, "outcome").text


def back_to_table(browser):
    browser.find_element(By.ID, "back").click()
    wait(browser, "the table", lambda b: b.find_element(By.ID, "table-view").is_displayed())


def choose(browser, device_id):
    click(browser, "the box of " + device_id,
          lambda b: b.find_element(By.CSS_SELECTOR, '#rows tr[data-id="%s"] input.pick' % device_id))


def review_range(browser, start):
    field = browser.find_element(By.ID, "range-start")
    field.clear()
    field.send_keys(start)
    browser.find_element(By.ID, "range-review").click()
    wait(browser, "the range's preview", lambda b: b.find_element(By.ID, "range-preview").is_displayed())
    return browser.execute_script(
        "return Array.from(document.querySelectorAll('#range-table tbody tr'),"
        " (tr) => Array.from(tr.cells, (td) => td.textContent));")


def check_conflicts_and_range(browser, ids):
    # Devices 8 and 9 were given one address when the simulator started
    # again: both rows are marked, and counted.
    pair = [ids["198.18.1.8"], ids["198.18.1.9"]]
    wait(browser, "the two devices of one address marked",
         lambda b: all("conflict: address 198.18.1.9 also at" in (cell(b, i, "state") or "") for i in pair) and
         "2 with an address conflict" in b.find_element(By.ID, "count").text)
    if not cell(browser, pair[0], "address").endswith("!"):
        fail("the address of a device in conflict is not marked: %r" % cell(browser, pair[0], "address"))

    # Three devices get a range: previewed old -> new, sent, confirmed.
    chosen = [ids["198.18.1.10"], ids["198.18.1.11"], ids["198.18.1.12"]]
    for device_id in chosen:
        choose(browser, device_id)
    wait(browser, "the range's form", lambda b: "3 devices chosen" in b.find_element(By.ID, "selected").text)
    # (in the devices' own subnet: a gateway left outside it is refused)
    preview = review_range(browser, "198.18.1.201")
    expected = [[chosen[n], "198.18.1.%d" % (10 + n), "zhost", "ip 198.18.1.%d → 198.18.1.%d" % (10 + n, n + 201), "ok"]
                for n in range(3)]
    if preview != expected:
        fail("the range's preview is %s" % preview)
    browser.find_element(By.ID, "range-apply").click()
    wait(browser, "the range's outcome", lambda b: b.find_element(By.ID, "range-outcome").get_attribute("data-confirmed"))
    if browser.find_element(By.ID, "range-outcome").text != "3 of 3 confirmed.":
        fail("the range ended: " + browser.find_element(By.ID, "range-outcome").text)
    wait(browser, "the new addresses in the table",
         lambda b: [cell(b, i, "ip") for i in chosen] == ["198.18.1.201", "198.18.1.202", "198.18.1.203"])
    session = browser.execute_script(
        "return Array.from(document.querySelectorAll('#session-changes tbody tr'),"
        " (tr) => Array.from(tr.cells, (td) => td.textContent));")
    ranged = [row for row in session if row[1] in chosen]
    if len(ranged) != 3 or any(row[4] != "confirmed" or "address 198.18.1." not in row[3] for row in ranged):
        fail("the session's changes are %s" % session)
    if not all(row[0].endswith("Z") and "T" in row[0] for row in session):
        fail("the session's times are not UTC ISO 8601: %s" % session)

    # A range onto an address another device has: refused, nothing to send.
    choose(browser, ids["198.18.1.13"])
    preview = review_range(browser, "198.18.1.14")
    if preview[0][4] != "refused: the address 198.18.1.14 is already that of the device " + ids["198.18.1.14"]:
        fail("the conflicting range's preview is %s" % preview)
    if browser.find_element(By.ID, "range-apply").is_enabled():
        fail("a refused range can be sent")
    # One into another subnet that leaves the gateways behind: the setting
    # check refuses it, as send and apply do.
    preview = review_range(browser, "198.18.4.1")
    if not preview[0][4].startswith("refused: field09 (gateway) 198.18.1.1 is outside the device's subnet 198.18.4.0/24"):
        fail("the range off the gateways' subnet is previewed as %s" % preview)
    if browser.find_element(By.ID, "range-apply").is_enabled():
        fail("a range the setting check refuses can be sent")
    browser.find_element(By.ID, "range-clear").click()


def main():
    ids = identities()
    renamed, changed, frozen = ids["198.18.1.5"], ids["198.18.1.2"], ids["198.18.1.3"]
    escaped = ids["198.18.1.6"]
    bidi = ids["198.18.1.7"]
    check_refusals(changed)

    browser = start_browser(1280, 800)
    try:
        browser.get(URL)
        browser.execute_script("window.zrcommLoaded = 1;")
        wait(browser, "20 devices", lambda b: len(rows(b)) == 20 and "20 devices" in b.find_element(By.ID, "count").text)
        for address, device_id in ids.items():
            if device_id not in rows(browser):
                fail(f"the device at {address} ({device_id}) is not listed")
        if "ip" not in headings(browser) or "name" not in headings(browser):
            fail("the table's headings are not the labels asked for: %s" % headings(browser))

        # A name with markup is text, in the table and on the device page.
        # A name with a terminal escape code shows the code escaped.
        if cell(browser, escaped, "name") != "\\u001b[31mred":
            fail("the name with an escape code shows as %r" % cell(browser, escaped, "name"))
        if "\x1b" in browser.execute_script("return document.body.textContent;"):
            fail("an escape code from a device is in the page")
        if cell(browser, renamed, "name") != MARKUP:
            fail("the name with markup shows as %r" % cell(browser, renamed, "name"))
        open_device(browser, renamed)
        shown = browser.execute_script(
            "return Array.from(document.querySelectorAll('#members td'), (td) => td.textContent);")
        if MARKUP not in shown:
            fail("the device page does not show the name with markup as text")
        if browser.find_element(By.ID, "field-field11").get_attribute("value") != MARKUP:
            fail("the form does not hold the name with markup as its value")
        planted = browser.execute_script(
            "return [document.querySelectorAll('main img, main script').length, window.pwned];")
        if planted != [0, None]:
            fail("markup from a device became part of the page: %s" % planted)
        back_to_table(browser)

        # A name with a character never shown as itself: escaped in the table
        # and in the form; a new one is sent only when kept on purpose.
        if cell(browser, bidi, "name") != "evil\\u202egnp":
            fail("the name with U+202E shows as %r" % cell(browser, bidi, "name"))
        open_device(browser, bidi)
        if browser.find_element(By.ID, "field-field11").get_attribute("value") != "evil\\u202egnp":
            fail("the form holds %r" % browser.find_element(By.ID, "field-field11").get_attribute("value"))
        browser.execute_script(
            "const f = document.getElementById('field-field11');"
            "f.value = 'ab\\u200bc'; f.dispatchEvent(new Event('input'));")
        browser.find_element(By.ID, "review").click()
        refusal = browser.find_element(By.ID, "field-field11-error").text
        if "U+200B" not in refusal or browser.find_element(By.ID, "preview").is_displayed():
            fail("a raw U+200B was taken without being kept: %r" % refusal)
        browser.find_element(By.ID, "keep-field11").click()
        changes, outcome, text = send_form(browser)
        if changes != ["name: evil\\u202egnp → ab\\u200bc"] or outcome != "confirmed":
            fail("the kept U+200B: %s, %s" % (changes, text))
        # field38, which no device reports, went out as the record held it,
        # and the page says so.
        if "not confirmed: field38" not in text:
            fail("the outcome does not name the member sent unread: %r" % text)
        # The server holds to the same rule, whatever a page sends.
        refused = browser.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "fetch('api/configure', {method: 'POST', headers: {'Content-Type': 'application/json',"
            " 'X-Zrcomm-Token': arguments[1]}, body: JSON.stringify({id: arguments[0],"
            " changes: {field11: 'x\\u2066'}})}).then((r) => r.json().then("
            "(j) => done([r.status, j.error || ''])), (e) => done([0, String(e)]));", bidi, TOKEN)
        if refused[0] != 400 or "x\\u2066" not in refused[1] or "kept on purpose" not in refused[1]:
            fail("the server took a U+2066 that was not kept: %s" % refused)
        back_to_table(browser)
        wait(browser, "the kept character, escaped in the table",
             lambda b: cell(b, bidi, "name") == "ab\\u200bc")

        # Sorting and the filter.
        browser.find_element(By.ID, "filter").send_keys("198.18.1.1")
        wait(browser, "the filtered rows", lambda b: len(rows(b)) == 11)  # .1, .10 to .19
        browser.find_element(By.ID, "filter").send_keys(Keys.CONTROL, "a", Keys.DELETE)
        wait(browser, "every row again", lambda b: len(rows(b)) == 20)
        address_button = browser.find_element(By.XPATH, '//th/button[text()="address"]')
        address_button.click()
        address_button.click()  # descending
        wait(browser, "the address heading to say that the rows are sorted descending",
             lambda b: address_button.find_element(By.XPATH, "..").get_attribute("aria-sort") == "descending")
        wait(browser, "the rows by address, descending",
             lambda b: b.find_element(By.CSS_SELECTOR, "#rows tr").get_attribute("data-id") == ids["198.18.1.20"])

        # A device that starts later appears without a reload.
        ask_script("later")
        later = identities()["198.18.1.21"]
        wait(browser, "the device started later", lambda b: later in rows(b))
        if browser.execute_script("return window.zrcommLoaded;") != 1:
            fail("the page was reloaded")

        # Address and name of a device, confirmed; the table shows them.
        open_device(browser, changed)
        # (the gateways move with it: one left outside the new subnet is
        # refused unless forced)
        fill(browser, "field07", "198.18.2.2")
        fill(browser, "field09", "198.18.2.1")
        fill(browser, "field10", "198.18.2.1")
        fill(browser, "field11", "lab-two")
        changes, outcome, text = send_form(browser)
        if sorted(changes) != sorted(["ip: 198.18.1.2 → 198.18.2.2", "name: sim-0002 → lab-two",
                                      "gateway: 198.18.1.1 → 198.18.2.1",
                                      "gateway2: 198.18.1.1 → 198.18.2.1"]):
            fail("the preview shows %s" % changes)
        if outcome != "confirmed":
            fail("the change of address and name ended: " + text)
        os.makedirs(SHOTS, exist_ok=True)
        browser.set_window_size(1280, 1000)  # the page down to the outcome
        browser.execute_script("window.scrollTo(0, 0);")
        browser.save_screenshot(os.path.join(SHOTS, "ui-device.png"))
        browser.set_window_size(1280, 800)
        back_to_table(browser)
        browser.find_element(By.ID, "filter").send_keys(Keys.CONTROL, "a", Keys.DELETE)
        wait(browser, "the new values in the table",
             lambda b: cell(b, changed, "name") == "lab-two" and cell(b, changed, "ip") == "198.18.2.2")

        # Out of the subnet of its link: refused as the check warns, then
        # sent when forced, and confirmed at its new address; then back.
        open_device(browser, changed)
        def fill_address(address, gateway):
            fill(browser, "field07", address)
            fill(browser, "field09", gateway)
            fill(browser, "field10", gateway)

        for address, gateway in (("198.20.2.2", "198.20.2.1"), ("198.18.2.2", "198.18.2.1")):
            fill_address(address, gateway)
            outside = address.startswith("198.20.")
            if outside:
                changes, outcome, text = send_form(browser)
                if outcome != "refused" or "subnet" not in text:
                    fail("an address outside the link's subnet, not forced: " + text)
                fill_address(address, gateway)  # the form shows the device as it is again
            browser.find_element(By.ID, "review").click()
            wait(browser, "the preview of the changes",
                 lambda b: b.find_element(By.ID, "preview").is_displayed())
            if browser.find_element(By.ID, "force").is_selected():
                fail("the force box stayed ticked from an earlier change")
            if outside:
                browser.find_element(By.ID, "force").click()
            browser.find_element(By.ID, "send").click()
            outcome = wait(browser, "an outcome",
                           lambda b: b.find_element(By.ID, "outcome").get_attribute("data-outcome"))
            if outcome != "confirmed":
                fail("the move to %s ended: %s" % (address, browser.find_element(By.ID, "outcome").text))
        back_to_table(browser)
        wait(browser, "the device back in its subnet", lambda b: cell(b, changed, "ip") == "198.18.2.2")

        # The form refuses what the fields cannot hold, before sending.
        open_device(browser, frozen)
        fill(browser, "field07", "198.18.300.3")
        fill(browser, "field08", "255.0.255.0")
        fill(browser, "field11", "x" * 128)
        browser.find_element(By.ID, "review").click()
        errors = [e.text for e in browser.find_elements(By.CSS_SELECTOR, ".field .error") if e.text]
        if len(errors) != 3 or browser.find_element(By.ID, "preview").is_displayed():
            fail("the form took invalid values: errors %s" % errors)
        if browser.switch_to.active_element.get_attribute("id") != "field-field07":
            fail("the focus is not on the first invalid field")

        # A device that ignores settings: not confirmed, with the members.
        fill(browser, "field07", "198.18.1.3")
        fill(browser, "field08", "255.255.0.0")
        fill(browser, "field11", "locked-new")
        changes, outcome, text = send_form(browser)
        if outcome != "not confirmed" or "name" not in text:
            fail("the setting of the frozen device ended: " + text)
        back_to_table(browser)

        # With the keyboard alone: Tab from the top reaches the filter.
        browser.find_element(By.TAG_NAME, "body").send_keys(Keys.TAB)
        for _ in range(10):
            if browser.switch_to.active_element.get_attribute("id") == "filter":
                break
            browser.switch_to.active_element.send_keys(Keys.TAB)
        else:
            fail("Tab does not reach the filter")

        browser.find_element(By.ID, "filter").send_keys(Keys.CONTROL, "a", Keys.DELETE)
        wait(browser, "all 21 rows", lambda b: len(rows(b)) == 21)
        click(browser, "the address heading", lambda b: b.find_element(By.XPATH, '//th/button[text()="address"]'))
        wait(browser, "the rows by address, ascending",
             lambda b: b.find_element(By.CSS_SELECTOR, "#rows tr").get_attribute("data-id") == ids["198.18.1.1"])
        browser.save_screenshot(os.path.join(SHOTS, "ui-table.png"))
        check_phone(browser, changed)
        browser.save_screenshot(os.path.join(SHOTS, "ui-phone.png"))
        browser.set_window_size(1280, 800)
        check_exports(changed)
        # The page's own downloads go by a ticket, which serves once.
        statuses = browser.execute_async_script("""
          const done = arguments[arguments.length - 1];
          ticket().then(async (t) => {
            const first = await fetch('export.csv?ticket=' + t);
            const again = await fetch('export.csv?ticket=' + t);
            done([first.status, again.status]);
          }).catch((e) => done(String(e)));""")
        if statuses != [200, 403]:
            fail("a download's ticket used twice: %s" % statuses)
        check_conflicts_and_range(browser, ids)

        # While the server is lost, no row claims to know its state.
        ask_script("pause")
        wait(browser, "every row's state unknown while the server is stopped",
             lambda b: states(b) == ["unknown"] * 21 and "unknown" in b.find_element(By.ID, "count").text)
        ask_script("resume")
        wait(browser, "every row answering once the server is back",
             lambda b: states(b) == ["answering"] * 21)

        # Devices that stop answering are marked, and counted; the device
        # page says what the table says.
        open_device(browser, changed)
        ask_script("stop")
        wait(browser, "the device page to say that the device no longer answers",
             lambda b: b.find_element(By.ID, "device-state").get_attribute("data-state") == "not answering")
        back_to_table(browser)
        wait(browser, "every device marked as not answering",
             lambda b: "21 devices, 21 not answering" in b.find_element(By.ID, "count").text and
             len(b.find_elements(By.CSS_SELECTOR, "#rows tr.missing")) == 21)
        if cell(browser, changed, "state") != "not answering":
            fail("a silent device's state shows as %r" % cell(browser, changed, "state"))
        # and after --forget rounds they leave the page.
        wait(browser, "the silent devices forgotten", lambda b: len(rows(b)) == 0 and
             "No device has answered yet." in b.find_element(By.ID, "count").text)

        check_other_port(browser)
    finally:
        stop_browser(browser)
    print("PASS")


main()
