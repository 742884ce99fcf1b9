// The zrcomm web interface: a live table of the devices (Server-Sent Events
// from /api/events), a device page with its network-settings form. Every
// text from a device goes into the page as textContent, never as markup.
// The access token stays in this page (it came in the address it was opened
// with) and goes out in a header only; what the browser fetches by itself
// (the event stream, the downloads) carries a ticket that serves once.
"use strict";

const PAGE_SIZE = 100;
const token = new URLSearchParams(location.search).get("token") || "";
const RECONNECT_MS = 1000;
// The server says something at least every half second; a stream silent
// for longer than this is taken for lost.
const SILENCE_MS = 3000;
const $ = (id) => document.getElementById(id);

const table = {
  columns: [],
  connected: false, // false: the server is lost, and every state unknown
  counts: null, // how full the server's book is
  rows: new Map(), // identity -> {id, answering, cells}
  sortColumn: -1, // -1: the identity
  sortAscending: true,
  filter: "",
  page: 0,
  dirty: false,
  firstRowsMarked: false,
  changedAt: new Map(), // identity -> when its cells last changed
  selected: new Set(), // identities chosen for a range of addresses
};
const CHANGED_SHOWN_MS = 4000;

function element(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  if (className) node.className = className;
  return node;
}

// Requests that change something carry the token in a header; the browser
// adds the page's own Origin.
function post(path, body) {
  return fetch(path, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Zrcomm-Token": token },
    body: JSON.stringify(body || {}),
  });
}

function get(path) {
  return fetch(path, { headers: { "X-Zrcomm-Token": token } });
}

// A ticket for one request that the browser makes by itself.
async function ticket() {
  const response = await post("api/ticket");
  if (!response.ok) throw new Error("the server refused a ticket (" + response.status + ")");
  return (await response.json()).ticket;
}

// A row's state as shown: unknown while the server is lost.
function stateOf(row) {
  if (!table.connected) return "unknown";
  return row.answering ? "answering" : "not answering";
}

// ---- the table

// Built once per set of columns, so that a focused heading keeps its focus.
function headings() {
  const row = $("headings");
  row.replaceChildren();
  const choose = element("th");
  choose.scope = "col";
  const all = element("input");
  all.type = "checkbox";
  all.id = "select-shown";
  all.setAttribute("aria-label", "Choose every device shown");
  all.addEventListener("change", () => {
    for (const shown of visibleRows()) {
      if (all.checked) table.selected.add(shown.id); else table.selected.delete(shown.id);
    }
    selectionChanged();
  });
  choose.appendChild(all);
  row.appendChild(choose);
  const names = ["device", "state"].concat(table.columns);
  names.forEach((name, index) => {
    const th = element("th");
    th.scope = "col";
    if (index === 1) {
      th.textContent = name;
    } else {
      const sortIndex = index === 0 ? -1 : index - 2;
      th.dataset.sort = String(sortIndex);
      const button = element("button", name);
      button.type = "button";
      button.addEventListener("click", () => {
        if (table.sortColumn === sortIndex) table.sortAscending = !table.sortAscending;
        else { table.sortColumn = sortIndex; table.sortAscending = true; }
        scheduleRender();
      });
      th.appendChild(button);
    }
    row.appendChild(th);
  });
}

function markSort() {
  for (const th of $("headings").children) {
    if (th.dataset.sort === String(table.sortColumn)) {
      th.setAttribute("aria-sort", table.sortAscending ? "ascending" : "descending");
    } else {
      th.removeAttribute("aria-sort");
    }
  }
}

function sortKey(row) {
  return table.sortColumn < 0 ? row.id : row.cells[table.sortColumn] || "";
}

// Dotted quads and numbers sort by value, other texts as texts.
function compareTexts(a, b) {
  const quad = /^(\d+)\.(\d+)\.(\d+)\.(\d+)\*?!?$/;
  const qa = quad.exec(a), qb = quad.exec(b);
  if (qa && qb) {
    for (let i = 1; i <= 4; i++) {
      const d = Number(qa[i]) - Number(qb[i]);
      if (d !== 0) return d;
    }
    return 0;
  }
  return a < b ? -1 : a > b ? 1 : 0;
}

function visibleRows() {
  const needle = table.filter.toLowerCase();
  let rows = Array.from(table.rows.values());
  if (needle) {
    rows = rows.filter((row) =>
      row.id.toLowerCase().includes(needle) ||
      row.cells.some((cell) => cell.toLowerCase().includes(needle)));
  }
  rows.sort((a, b) => {
    const order = compareTexts(sortKey(a), sortKey(b)) || compareTexts(a.id, b.id);
    return table.sortAscending ? order : -order;
  });
  return rows;
}

function renderTable() {
  table.dirty = false;
  markSort();
  const rows = visibleRows();
  const pages = Math.max(1, Math.ceil(rows.length / PAGE_SIZE));
  table.page = Math.min(table.page, pages - 1);
  const shown = rows.slice(table.page * PAGE_SIZE, (table.page + 1) * PAGE_SIZE);
  const body = $("rows");
  const fragment = document.createDocumentFragment();
  for (const row of shown) {
    const tr = element("tr");
    tr.dataset.id = row.id;
    if (!table.connected) tr.className = "unknown";
    else if (!row.answering) tr.className = "missing";
    else if (performance.now() - (table.changedAt.get(row.id) || -1e9) < CHANGED_SHOWN_MS) tr.className = "changed";
    const pick = element("td");
    const box = element("input");
    box.type = "checkbox";
    box.className = "pick";
    box.checked = table.selected.has(row.id);
    box.setAttribute("aria-label", "Choose " + row.id);
    box.addEventListener("change", () => {
      if (box.checked) table.selected.add(row.id); else table.selected.delete(row.id);
      selectionChanged();
    });
    pick.appendChild(box);
    tr.appendChild(pick);
    const first = element("td");
    const link = element("a", row.id);
    link.href = "#/device/" + encodeURIComponent(row.id);
    first.appendChild(link);
    tr.appendChild(first);
    first.dataset.label = "device";
    pick.dataset.label = "choose";
    const state = element("td", stateOf(row) + (row.conflict ? "; conflict: " + row.conflict : ""), "state");
    state.dataset.label = "state";
    if (row.conflict) { tr.classList.add("conflict"); tr.dataset.conflict = row.conflict; }
    tr.appendChild(state);
    row.cells.forEach((cell, index) => {
      const td = element("td", cell, "text");
      td.dataset.label = table.columns[index] || "";
      tr.appendChild(td);
    });
    fragment.appendChild(tr);
  }
  // A focused row link keeps the focus through a new rendering.
  const focused = document.activeElement && document.activeElement.closest("#rows tr");
  const focusedId = focused ? focused.dataset.id : null;
  body.replaceChildren(fragment);
  if (focusedId) {
    for (const tr of body.children) if (tr.dataset.id === focusedId) tr.querySelector("a").focus();
  }

  const total = table.rows.size;
  let silent = 0;
  let conflicts = 0;
  for (const row of table.rows.values()) {
    if (!row.answering) silent++;
    if (row.conflict) conflicts++;
  }
  const counts = table.counts;
  $("count").textContent = (total === 0 ? "No device has answered yet." :
    total + (total === 1 ? " device" : " devices") +
    (!table.connected ? ", every state unknown" : silent ? ", " + silent + " not answering" : "") +
    (conflicts ? ", " + conflicts + " with an address conflict (marked !)" : "") +
    (table.filter ? "; " + rows.length + " match the filter" : "")) +
    (counts && counts.turnedAway ? " " + counts.turnedAway + " new " +
      (counts.turnedAway === 1 ? "device was" : "devices were") + " turned away: the list holds at most " +
      counts.capacity + "." : "");
  $("page").textContent = rows.length === 0 ? "" :
    "Rows " + (table.page * PAGE_SIZE + 1) + "–" + (table.page * PAGE_SIZE + shown.length) +
    " of " + rows.length;
  $("previous").disabled = table.page === 0;
  $("next").disabled = table.page >= pages - 1;
  if (shown.length > 0 && !table.firstRowsMarked) {
    table.firstRowsMarked = true;
    performance.mark("zrcomm-first-rows");
    document.body.dataset.firstRowsMs = String(Math.round(performance.now()));
  }
}

function scheduleRender() {
  if (table.dirty) return;
  table.dirty = true;
  // Many rows arriving together render once.
  requestAnimationFrame(() => { if (!$("table-view").hidden) renderTable(); else table.dirty = false; });
}

function lost() {
  table.connected = false;
  $("connection").textContent = "The connection to zrcomm ui was lost; every state is unknown until it is back. Trying again…";
  scheduleRender();
  if (device.id && !$("device-view").hidden) showDeviceState();
}

// The event stream, opened with a new ticket each time: a lost one is
// closed and opened anew, as the ticket served once.
async function connect() {
  let events;
  try {
    events = new EventSource("api/events?ticket=" + encodeURIComponent(await ticket()));
  } catch (error) {
    lost();
    setTimeout(connect, RECONNECT_MS);
    return;
  }
  let heard = performance.now();
  let watch = 0;
  let ended = false;
  const again = () => {
    if (ended) return;
    ended = true;
    clearInterval(watch);
    events.close();
    lost();
    setTimeout(connect, RECONNECT_MS);
  };
  watch = setInterval(() => { if (performance.now() - heard > SILENCE_MS) again(); }, 500);
  const listen = (name, handle) => events.addEventListener(name, (event) => {
    heard = performance.now();
    handle(event);
  });
  events.addEventListener("open", () => {
    heard = performance.now();
    table.connected = true;
    $("connection").textContent = "Live: the table follows the devices as they answer.";
    scheduleRender();
    if (device.id && !$("device-view").hidden) showDeviceState();
  });
  events.addEventListener("error", again);
  listen("alive", () => {});
  listen("overview", (event) => {
    const overview = JSON.parse(event.data);
    table.columns = overview.columns;
    headings();
    $("interfaces").textContent = overview.interfaces.length ?
      "Asking on: " + overview.interfaces.join(", ") : "No interface to broadcast on";
    scheduleRender();
  });
  listen("counts", (event) => {
    table.counts = JSON.parse(event.data);
    scheduleRender();
  });
  listen("reset", () => {
    table.rows.clear();
    scheduleRender();
  });
  listen("removed", (event) => {
    for (const id of JSON.parse(event.data)) table.rows.delete(id);
    scheduleRender();
  });
  listen("rows", (event) => {
    for (const row of JSON.parse(event.data)) {
      const before = table.rows.get(row.id);
      if (before && before.cells.join("\u0000") !== row.cells.join("\u0000")) {
        table.changedAt.set(row.id, performance.now());
        setTimeout(scheduleRender, CHANGED_SHOWN_MS + 50); // and unmarked again
      }
      table.rows.set(row.id, row);
      if (row.id === device.id) showDeviceState();
    }
    scheduleRender();
  });
}

// A download, by a ticket of its own.
async function download(event) {
  event.preventDefault();
  const link = event.currentTarget;
  try {
    const anchor = element("a");
    anchor.href = link.dataset.path + "?ticket=" + encodeURIComponent(await ticket());
    anchor.download = "";
    document.body.appendChild(anchor);
    anchor.click();
    anchor.remove();
  } catch (error) {
    $("connection").textContent = "The download was refused: " + error.message;
  }
}

// ---- a range of addresses for the devices chosen

function selectionChanged() {
  const count = table.selected.size;
  if (count > 0) $("range-outcome").textContent = "";
  $("range").hidden = count === 0;
  $("selected").textContent = count + (count === 1 ? " device chosen" : " devices chosen") +
    ": each gets the next address of the range, in the table's order.";
  $("range-preview").hidden = true;
  $("range-error").textContent = "";
  scheduleRender();
}

// The chosen devices in the order the table shows them (filter aside).
function chosenInOrder() {
  const saved = table.filter;
  table.filter = "";
  const ordered = visibleRows().map((row) => row.id).filter((id) => table.selected.has(id));
  table.filter = saved;
  return ordered;
}

function rangeRequest() {
  return {
    ids: chosenInOrder(),
    start: $("range-start").value.trim(),
    netmask: $("range-netmask").value.trim(),
    gateway: $("range-gateway").value.trim(),
  };
}

function rangeChangesText(changes) {
  return changes.map((c) => c.label + " " + c.before + " → " + c.after).join(", ");
}

async function reviewRange(event) {
  event.preventDefault();
  $("range-outcome").textContent = "";
  $("range-error").textContent = "";
  const response = await post("api/range/preview", rangeRequest());
  const preview = await response.json();
  if (preview.error) {
    $("range-preview").hidden = true;
    $("range-error").textContent = preview.error;
    $("range-start").focus();
    return;
  }
  fillTable($("range-table").tBodies[0], preview.devices.map((d) => [d.id, d.address, d.interface,
    rangeChangesText(d.changes), d.findings.length ? "refused: " + d.findings.join("; ") : "ok"]));
  $("range-apply").disabled = preview.refused;
  $("range-apply").textContent = preview.refused ? "Refused: nothing can be sent" :
    "Send to these " + preview.devices.length + (preview.devices.length === 1 ? " device" : " devices");
  $("range-preview").hidden = false;
  $("range-preview").dataset.refused = String(preview.refused);
  $("range-preview-heading").focus();
}

async function applyRange() {
  $("range-apply").disabled = true;
  const outcome = $("range-outcome");
  outcome.textContent = "Sending, device after device, each asked again…";
  delete outcome.dataset.confirmed;
  const response = await post("api/range/apply", rangeRequest());
  const answer = await response.json();
  $("range-preview").hidden = true;
  if (answer.error) {
    outcome.textContent = "Not sent: " + answer.error;
    return;
  }
  const failed = answer.devices.filter((d) => d.outcome !== "confirmed");
  outcome.textContent = answer.confirmed + " of " + answer.devices.length + " confirmed" +
    (failed.length ? "; not confirmed: " + failed.map((d) => d.id + " (" + d.outcome + ")").join(", ") : ".");
  outcome.dataset.confirmed = String(answer.confirmed);
  table.selected.clear();
  selectionChanged();
  await loadSessionChanges();
}

// ---- the changes sent in this session

async function loadSessionChanges() {
  const response = await get("api/changes");
  const changes = await response.json();
  $("session-none").hidden = changes.length > 0;
  $("session-changes").hidden = changes.length === 0;
  fillTable($("session-changes").tBodies[0], changes.slice().reverse().map((c) => [
    c.time, c.identity, c.address,
    c.changes.map((m) => (m.role || m.member) + " " + (typeof m.before === "string" ? m.before : JSON.stringify(m.before)) +
      " → " + (typeof m.after === "string" ? m.after : JSON.stringify(m.after))).join(", "),
    c.outcome]));
}

// ---- the device page

const device = { id: "", form: [], changes: {}, interfaces: [], answering: false, conflict: "" };

// The device page's state line follows the table's row for the device.
function showDeviceState() {
  const row = table.rows.get(device.id) || { answering: device.answering, conflict: device.conflict };
  const state = stateOf(row);
  $("device-state").textContent = state.charAt(0).toUpperCase() + state.slice(1) +
    "; interfaces: " + device.interfaces.join(", ") +
    (row.conflict ? "; address conflict: " + row.conflict : "");
  $("device-state").dataset.state = state;
}

function fillTable(tbody, rows) {
  tbody.replaceChildren();
  for (const cells of rows) {
    const tr = element("tr");
    cells.forEach((cell) => tr.appendChild(element("td", String(cell), "text")));
    tbody.appendChild(tr);
  }
}

function quadValue(text) {
  const match = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(text);
  if (!match) return null;
  let value = 0;
  for (let i = 1; i <= 4; i++) {
    const part = Number(match[i]);
    if (part > 255) return null;
    value = value * 256 + part;
  }
  return value;
}

// The one escaping rule of the tool (escaped_ranges.js, generated from the
// Unicode data like the tool's own table): such a code point is never shown
// as itself, and the form shows it as its escape, \uXXXX or \u{XXXXX}.
function isEscaped(code) {
  let low = 0;
  let high = escapedRanges.length - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (code < escapedRanges[middle][0]) high = middle - 1;
    else if (code > escapedRanges[middle][1]) low = middle + 1;
    else return true;
  }
  return false;
}

function escapeOf(code) {
  return code > 0xffff ? "\\u{" + code.toString(16).padStart(5, "0") + "}" :
    "\\u" + code.toString(16).padStart(4, "0");
}

// A text as the form shows it: every such code point as its escape.
function visibleText(text) {
  let shown = "";
  for (const c of text) {
    const code = c.codePointAt(0);
    shown += isEscaped(code) ? escapeOf(code) : c;
  }
  return shown;
}

// What the form sends for what it shows: the escape of such a code point is
// the character again (a lone surrogate, which no text can hold, stays as
// written); any other text stays as typed.
function textFromForm(shown) {
  return shown.replace(/\\u\{([0-9a-fA-F]{5,6})\}|\\u([0-9a-fA-F]{4})/g, (match, long, short) => {
    const code = parseInt(long || short, 16);
    const surrogate = code >= 0xd800 && code <= 0xdfff;
    return code <= 0x10ffff && !surrogate && isEscaped(code) ? String.fromCodePoint(code) : match;
  });
}

// The code points never shown as themselves that a text holds: "U+200B, U+202E".
function hiddenIn(text) {
  const found = new Set();
  for (const c of text) {
    const code = c.codePointAt(0);
    if (isEscaped(code)) found.add("U+" + code.toString(16).toUpperCase().padStart(4, "0"));
  }
  return Array.from(found).join(", ");
}

// The reason a value does not suit the field, or "". A text that holds
// characters never shown as themselves is sent only when the operator keeps
// them on purpose (the field's "keep" box).
function problem(field, text) {
  if (field.kind === "text") {
    const sent = textFromForm(text);
    const bytes = new TextEncoder().encode(sent).length;
    if (bytes > field.max) return "At most " + field.max + " bytes (this is " + bytes + ").";
    const hidden = hiddenIn(sent);
    const keep = $("keep-" + field.member);
    keep.parentElement.hidden = hidden === "" && !keep.checked;
    if (hidden !== "" && !keep.checked) {
      return "Holds " + hidden + ", never shown as itself: remove it, or keep it on purpose.";
    }
    return "";
  }
  const value = quadValue(text);
  if (value === null) return "A dotted quad such as 198.18.1.5.";
  if (field.kind === "netmask") {
    const inverted = (~value) >>> 0;
    if ((inverted & (inverted + 1)) >>> 0 !== 0) return "A network mask such as 255.255.255.0.";
  }
  return "";
}

function buildForm() {
  const container = $("fields");
  container.replaceChildren();
  for (const field of device.form) {
    const id = "field-" + field.member;
    const wrap = element("div", undefined, "field");
    const label = element("label", field.label);
    label.htmlFor = id;
    const input = element("input");
    input.id = id;
    input.name = field.member;
    input.value = field.kind === "text" ? visibleText(field.value) : field.value;
    input.autocomplete = "off";
    input.spellcheck = false;
    if (field.kind !== "text") input.inputMode = "decimal";
    const error = element("span", "", "error");
    error.id = id + "-error";
    input.setAttribute("aria-describedby", error.id);
    input.addEventListener("input", () => { checkField(field, input, error); $("preview").hidden = true; });
    wrap.append(label, input, error);
    if (field.kind === "text") {
      const keep = element("input");
      keep.type = "checkbox";
      keep.id = "keep-" + field.member;
      keep.addEventListener("change", () => { checkField(field, input, error); $("preview").hidden = true; });
      const keepLabel = element("label", " Keep the characters shown as \\u escapes, on purpose", "keep");
      keepLabel.prepend(keep);
      keepLabel.hidden = true;
      wrap.append(keepLabel);
    }
    container.appendChild(wrap);
  }
}

function checkField(field, input, error) {
  const why = problem(field, input.value);
  error.textContent = why;
  input.setAttribute("aria-invalid", why ? "true" : "false");
  return why === "";
}

function review(event) {
  event.preventDefault();
  let valid = true;
  let firstInvalid = null;
  device.changes = {};
  device.kept = [];
  const list = $("changes");
  list.replaceChildren();
  for (const field of device.form) {
    const input = $("field-" + field.member);
    if (!checkField(field, input, $("field-" + field.member + "-error"))) {
      valid = false;
      firstInvalid = firstInvalid || input;
      continue;
    }
    const value = field.kind === "text" ? textFromForm(input.value) : input.value;
    if (value !== field.value) {
      device.changes[field.member] = value;
      if (field.kind === "text" && $("keep-" + field.member).checked) device.kept.push(field.member);
      const shown = (text) => (field.kind === "text" ? visibleText(text) : text) || "(empty)";
      list.appendChild(element("li", field.label + ": " + shown(field.value) + " → " + shown(value)));
    }
  }
  $("outcome").textContent = "";
  if (!valid) {
    $("preview").hidden = true;
    firstInvalid.focus();
    return;
  }
  if (list.children.length === 0) {
    $("preview").hidden = true;
    $("outcome").className = "";
    $("outcome").textContent = "Nothing would change.";
    return;
  }
  $("force").checked = false;  // forced for one change at a time, on purpose
  $("preview").hidden = false;
  $("send").disabled = false;
  $("preview-heading").focus();
}

async function send() {
  $("send").disabled = true;
  const outcome = $("outcome");
  outcome.className = "";
  delete outcome.dataset.outcome;
  outcome.textContent = "Sending, then asking the device again…";
  let answer;
  try {
    const response = await fetch("api/configure", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Zrcomm-Token": token },
      body: JSON.stringify({ id: device.id, changes: device.changes, kept: device.kept,
        force: $("force").checked }),
    });
    answer = await response.json();
  } catch (error) {
    answer = { outcome: "failed", reason: String(error) };
  }
  $("preview").hidden = true;
  if (answer.error) {
    outcome.className = "failed";
    outcome.textContent = "Not sent: " + answer.error;
    return;
  }
  outcome.className = answer.outcome.replace(/[ ,]+/g, "-");
  let text = answer.outcome === "confirmed" ? "Confirmed: the device took the change." :
    answer.outcome === "not confirmed" ? "Not confirmed: the device answered, but these differ: " +
      answer.differing.map((d) => d.label).join(", ") + "." :
    answer.outcome === "no answer" ? "No answer: the device did not answer again." :
    answer.outcome === "sent, not confirmed" ? "Sent, not confirmed: " + answer.reason + "." :
    answer.outcome === "refused" ? "Not sent, the check refused it: " + answer.reason + "." :
    answer.outcome === "interrupted" ? "Interrupted: " + answer.reason + "." :
    "Failed: " + (answer.reason || "nothing was sent");
  // Members the device never reports went out as its record holds them:
  // said, so that nothing is sent in silence.
  const unread = answer.unconfirmed && answer.unconfirmed.length && answer.outcome !== "refused" ?
    " Sent as the device's record holds them, since the device does not report them, and so not confirmed: " +
      answer.unconfirmed.join(", ") + "." : "";
  outcome.textContent = text + (answer.attempts ? " (" + answer.attempts + (answer.attempts === 1 ? " attempt)" : " attempts)") : "") + unread;
  // The form is rebuilt from the device as it is now before the outcome is
  // marked done, so that whoever acts on the mark fills the form that stays.
  try {
    await loadDevice(device.id, false);
  } finally {
    outcome.dataset.outcome = answer.outcome;
  }
  await loadSessionChanges();
}

async function loadDevice(id, focus) {
  const response = await get("api/device?id=" + encodeURIComponent(id));
  const page = await response.json();
  if (page.error) {
    $("device-heading").textContent = "Device " + id;
    $("device-state").textContent = page.error;
    return;
  }
  device.id = page.id;
  device.form = page.form;
  device.interfaces = page.interfaces;
  $("device-heading").textContent = "Device " + page.id;
  device.answering = page.answering;
  device.conflict = page.conflict || "";
  showDeviceState();
  fillTable($("reaches").tBodies[0], page.reaches.map((r) => [r.address, r.port, r.interface]));
  fillTable($("members").tBodies[0], page.members.map((m) => [m.member, m.label, m.value]));
  buildForm();
  if (focus) $("device-heading").focus();
}

// ---- views

function route() {
  const match = /^#\/device\/(.+)$/.exec(location.hash);
  const onDevice = Boolean(match);
  $("table-view").hidden = onDevice;
  $("device-view").hidden = !onDevice;
  if (onDevice) {
    $("outcome").textContent = "";
    delete $("outcome").dataset.outcome;
    $("preview").hidden = true;
    loadDevice(decodeURIComponent(match[1]), true);
  } else {
    renderTable();
  }
}

function start() {
  $("filter").addEventListener("input", (event) => {
    table.filter = event.target.value;
    table.page = 0;
    scheduleRender();
  });
  $("previous").addEventListener("click", () => { table.page--; scheduleRender(); });
  $("next").addEventListener("click", () => { table.page++; scheduleRender(); });
  $("discover").addEventListener("click", async () => {
    const response = await post("api/discover");
    $("connection").textContent = response.ok ? "Discovering again…" : "Discovery was refused.";
  });
  for (const id of ["export-csv", "export-json", "capture"]) {
    $(id).addEventListener("click", download);
  }
  $("range-form").addEventListener("submit", reviewRange);
  $("range-apply").addEventListener("click", applyRange);
  $("range-clear").addEventListener("click", () => { table.selected.clear(); selectionChanged(); });
  for (const id of ["range-start", "range-netmask", "range-gateway"]) {
    $(id).addEventListener("input", () => { $("range-preview").hidden = true; });
  }
  $("settings").addEventListener("submit", review);
  $("send").addEventListener("click", send);
  $("cancel").addEventListener("click", () => { $("preview").hidden = true; $("fields").querySelector("input").focus(); });
  $("back").addEventListener("click", (event) => { event.preventDefault(); location.hash = ""; });
  window.addEventListener("hashchange", route);
  route();
  connect();
  loadSessionChanges();
}

start();
