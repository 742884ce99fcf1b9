// The site service's additions to the page (zrcomm serve): a device's
// history and the change log, from the inventory's API. Under zrcomm ui
// that API is not there and the sections stay hidden. Its requests carry
// the token in a header, as app.js's get() sends them.
"use strict";

const HISTORY_ROWS = 50;
const CHANGE_LOG_REFRESH_MS = 10000;

function changesText(changes) {
  return (changes || []).map((c) => c.member + " " + c.before + " → " + c.after).join("; ");
}

function configurationRows(entries, withDevice) {
  return entries.map((e) => {
    const row = [e.time, e.user, e.program];
    if (withDevice) row.push(e.identity);
    row.push(changesText(e.changes), e.outcome + (e.reason ? " (" + e.reason + ")" : ""));
    return row;
  });
}

async function loadHistory(id) {
  const section = $("history");
  const response = await get("api/v1/devices/" + encodeURIComponent(id));
  if (!response.ok) {
    section.hidden = true;
    return;
  }
  const device = await response.json();
  $("history-seen").textContent = "First seen " + device.firstSeen + ", last seen " + device.lastSeen;
  fillTable($("member-history").tBodies[0],
    device.changes.slice(0, HISTORY_ROWS).map((c) => [c.time, c.member, c.before, c.after]));
  fillTable($("device-changes").tBodies[0],
    configurationRows(device.configurations.slice(0, HISTORY_ROWS), false));
  section.hidden = false;
}

async function loadChangeLog() {
  const response = await get("api/v1/changes?limit=" + HISTORY_ROWS);
  if (!response.ok) return false;
  fillTable($("change-log-table").tBodies[0], configurationRows(await response.json(), true));
  $("change-log").hidden = false;
  return true;
}

function routeHistory() {
  const match = /^#\/device\/(.+)$/.exec(location.hash);
  if (match) loadHistory(decodeURIComponent(match[1]));
}

async function startHistory() {
  window.addEventListener("hashchange", routeHistory);
  routeHistory();
  // The outcome of a change on the device page shows in its history too.
  $("send").addEventListener("click", () => setTimeout(routeHistory, 500));
  if (await loadChangeLog()) setInterval(loadChangeLog, CHANGE_LOG_REFRESH_MS);
}

startHistory();
