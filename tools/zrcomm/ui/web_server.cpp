/*
 * Serves the pages, a JSON interface, a live event stream and downloads over HTTP, on top of the
 * device book and the session loop. Route must run before requests are answered: it builds the
 * list of accepted hosts and the access check, then registers the handlers. A request passes the
 * pre-routing check first, then reaches a handler that reads the book or hands a setting to the
 * loop and waits for its outcome. Long answers are produced part by part by providers that keep
 * their position in shared state. Stop closes the book before the server, which ends the event
 * streams.
 */
#include "ui/web_server.h"

#include <httplib.h>
#include <zrcomm/hex.h>
#include <zrcomm/interfaces.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "base/errors.h"
#include "ui/access.h"
#include "ui/address_range.h"
#include "ui/assets.h"
#include "ui/export_csv.h"
#include "ui/guarded_server.h"
#include "ui/setting_form.h"

namespace zrtool {

namespace {

constexpr int kEventWaitMs = 500;
constexpr size_t kRowsPerEvent = 1000;   // the first rows show before the rest arrive
constexpr size_t kDevicesPerPart = 500;  // exports are written this many devices at a time
constexpr size_t kCapturePart = 65536;   // and the capture this many bytes at a time

// The page runs its own scripts and styles only, and is never framed.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'none'; frame-ancestors 'none'; base-uri 'none'";

void SendJson(httplib::Response& response, const Json& value, int status = 200) {
  response.status = status;
  response.set_content(JsonText(value), "application/json");
}

}  // namespace

Json ConfigureOutcomeJson(const Profile& profile, const ZrConfigureResult& result) {
  Json differing = Json::array();
  for (const ZrFieldInfo* row : result.differing) {
    differing.push_back(Json{{"member", row->member}, {"label", profile.LabelOf(*row)}});
  }
  Json outcome{{"outcome", ZrConfigureOutcomeText(result.outcome)},
               {"attempts", result.attempts},
               {"differing", differing}};
  // The status's reason is passed on for these outcomes only; for others the page gets no "reason"
  // member at all.
  if (result.outcome == ZrConfigureOutcome::kFailed ||
      result.outcome == ZrConfigureOutcome::kRefused ||
      result.outcome == ZrConfigureOutcome::kSentNotConfirmed ||
      result.outcome == ZrConfigureOutcome::kInterrupted) {
    outcome["reason"] = result.status.reason;
  }
  Json unconfirmed = Json::array();
  for (const ZrFieldInfo* row : result.unconfirmed) unconfirmed.push_back(row->member);
  outcome["unconfirmed"] = unconfirmed;
  return outcome;
}

// Holds references to the book, loop, profile and capture, which must therefore outlive the
// server. The handlers capture a pointer to this object, so it has to stay at one address, which
// the owning pointer in WebServer ensures.
struct WebServer::State {
  State(DeviceBook& book, SessionLoop& loop, const Profile& profile, const PacketLog& capture)
      : book(book), loop(loop), profile(profile), capture(capture) {}
  DeviceBook& book;
  SessionLoop& loop;
  const Profile& profile;
  const PacketLog& capture;
  GuardedServer server{ServerLimits{}};
  // Null until Route makes it, so Token, Url and the pre-routing check need Route to have run.
  std::unique_ptr<Access> access;
  std::string address;
  int port = 0;
  WebExtras extras;

  void Routes();
  void Events(httplib::Response& response);
};

void WebServer::State::Events(httplib::Response& response) {
  struct Reader {
    uint64_t since = 0;
    std::vector<Json> pending;
    bool started = false;
    Json counts;
  };
  // The provider is called again for each part of the stream and must be copyable, so what one
  // reader has already received lives in a shared object that all copies of the lambda use.
  auto reader = std::make_shared<Reader>();
  response.set_header("Cache-Control", "no-store");
  response.set_chunked_content_provider("text/event-stream", [this, reader](
                                                                 size_t, httplib::DataSink& sink) {
    // Returning false ends the stream. This is how WebServer::Stop gets open event streams to
    // finish.
    if (book.Closed()) return false;
    std::string text;
    if (!reader->started) {
      reader->started = true;
      text = "retry: 1000\nevent: overview\ndata: " + JsonText(book.Overview()) + "\n\n";
    }
    // The book is asked for news only once the earlier rows have all gone out. A long backlog is
    // therefore sent without waiting, and `since` moves on only when nothing older is pending.
    if (reader->pending.empty()) {
      DeviceBook::Changes changes = book.ChangesAfter(reader->since, &reader->since, kEventWaitMs);
      if (changes.reset) text += "event: reset\ndata: {}\n\n";
      if (!changes.removed.empty()) {
        text += "event: removed\ndata: " + JsonText(Json(changes.removed)) + "\n\n";
      }
      reader->pending = std::move(changes.rows);
    }
    // The stored counts start as null, so the first object of counts differs and is sent; later
    // ones go out only when something changed.
    if (Json counts = book.Counts(); counts != reader->counts) {
      text += "event: counts\ndata: " + JsonText(counts) + "\n\n";
      reader->counts = std::move(counts);
    }
    if (!reader->pending.empty()) {
      std::vector<Json>& pending = reader->pending;
      // A backlog of 2500 rows goes out as 1000, 1000 and 500 in three calls, each a complete
      // event of its own.
      const size_t count = std::min(kRowsPerEvent, pending.size());
      Json rows = Json::array();
      for (size_t i = 0; i < count; ++i) rows.push_back(std::move(pending[i]));
      // The rows just sent were moved from and hold nothing useful, so they must leave the list
      // before the next call.
      pending.erase(pending.begin(), pending.begin() + static_cast<long>(count));
      text += "event: rows\ndata: " + JsonText(rows) + "\n\n";
    } else if (text.empty()) {
      // The page knows the server is still there; a closed page shows
      // as a failed write.
      text = "event: alive\ndata: {}\n\n";
    }
    // False from a failed write ends the stream, and the reader's state goes with the provider.
    return sink.write(text.data(), text.size());
  });
}

void WebServer::State::Routes() {
  server.SetStreamPath("/api/events");
  // Runs before any handler is chosen, so it covers the routes added through the extras too. The
  // headers are set before the first return, which puts them on refusals and open paths as well.
  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Content-Security-Policy", kPolicy);
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("Cache-Control", "no-store");
        for (const std::string& open : extras.openPaths) {
          // Open paths skip the access check only for GET and an exact match of the path; a POST
          // to the same path is still checked.
          if (request.method == "GET" && request.path == open) {
            return httplib::Server::HandlerResponse::Unhandled;
          }
        }
        AccessRequest asked;
        asked.method = request.method;
        asked.path = request.path;
        asked.host = request.get_header_value("Host");
        asked.origin = request.get_header_value("Origin");
        asked.queryToken = request.get_param_value(kTokenQuery);
        asked.headerToken = request.get_header_value(kTokenHeader);
        asked.ticket = request.get_param_value(kTicketQuery);
        const std::string refusal = access->Refusal(asked);
        // Unhandled lets the library go on to the matching handler, while Handled, below, sends
        // the response as it stands and no handler runs.
        if (refusal.empty()) return httplib::Server::HandlerResponse::Unhandled;
        response.status = 403;
        response.set_content("refused: " + refusal + "\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      });

  // Matches a single name of lower-case letters and underscores with one of four endings. A path
  // with a digit, a hyphen or a second slash never gets as far as the asset lookup.
  server.Get(R"(/|/[a-z_]+\.(html|css|js|svg))", [](const httplib::Request& request,
                                                    httplib::Response& response) {
    const UiAsset* asset = FindUiAsset(request.path == "/" ? "/index.html" : request.path);
    if (asset == nullptr) {
      response.status = 404;
      return;
    }
    response.set_content(reinterpret_cast<const char*>(asset->data), asset->size, asset->type);
  });

  server.Get("/api/events",
             [this](const httplib::Request&, httplib::Response& response) { Events(response); });

  server.Get("/api/device", [this](const httplib::Request& request, httplib::Response& response) {
    const std::string identity = request.get_param_value("id");
    Json page = book.Page(identity);
    ZrDevice device;
    // The page and the device come from two separate calls on the book, so both are checked: the
    // device may be gone by the second.
    if (page.is_null() || !book.Find(identity, &device)) {
      SendJson(response, Json{{"error", "no device with that identity was found"}}, 404);
      return;
    }
    page["form"] = SettingForm(profile, device);
    SendJson(response, page);
  });

  server.Post("/api/ticket", [this](const httplib::Request&, httplib::Response& response) {
    SendJson(response,
             Json{{"ticket", access->NewTicket()}, {"seconds", Access::kTicketLife.count()}});
  });

  server.Post("/api/discover", [this](const httplib::Request&, httplib::Response& response) {
    loop.DiscoverAgain();
    SendJson(response, Json{{"discovering", true}});
  });

  server.Post("/api/configure", [this](const httplib::Request& request,
                                       httplib::Response& response) {
    // With exceptions turned off, malformed text gives a discarded value that is not an object and
    // gets the 400 below. A missing "id" reads as null, which is not a string.
    Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body["id"].is_string()) {
      SendJson(response, Json{{"error", "the request names no device"}}, 400);
      return;
    }
    ZrDevice device;
    if (!book.Find(body["id"].get<std::string>(), &device)) {
      SendJson(response, Json{{"error", "no device with that identity was found"}}, 404);
      return;
    }
    SettingRequest setting;
    try {
      // A missing "changes" reads as null, which SettingFromForm refuses with a ToolError, so it
      // ends as a 400 as well.
      setting = SettingFromForm(profile, device, body["changes"],
                                body.contains("kept") ? body["kept"] : Json());
    } catch (const ToolError& error) {
      SendJson(response, Json{{"error", error.what()}}, 400);
      return;
    }
    // "force": sent despite what the setting check warns about.
    const bool force =
        body.contains("force") && body["force"].is_boolean() && body["force"].get<bool>();
    // Holds this serving thread until the loop has sent the setting. The answer has status 200
    // even when the setting failed; the page has to read "outcome".
    SendJson(response, ConfigureOutcomeJson(profile, loop.Configure(device, setting.changes,
                                                                    setting.changed, "", force)));
  });

  server.Get("/api/changes", [this](const httplib::Request&, httplib::Response& response) {
    SendJson(response, loop.SessionChanges());
  });

  // A range of addresses for the devices chosen: the preview, then the
  // same plan checked again and sent, device after device.
  server.Post("/api/range/preview", [this](const httplib::Request& request,
                                           httplib::Response& response) {
    try {
      SendJson(response,
               PlanAddressRange(profile, book, Json::parse(request.body, nullptr, false)).preview);
    } catch (const ToolError& error) {
      SendJson(response, Json{{"error", error.what()}}, 400);
    }
  });
  server.Post(
      "/api/range/apply", [this](const httplib::Request& request, httplib::Response& response) {
        AddressRange range;
        try {
          // The plan is worked out again from the request and the present state of the book. The
          // preview that the page saw earlier is not relied on, as devices may have changed since.
          range = PlanAddressRange(profile, book, Json::parse(request.body, nullptr, false));
        } catch (const ToolError& error) {
          SendJson(response, Json{{"error", error.what()}}, 400);
          return;
        }
        // A refused plan sends nothing for any device. The page gets the preview back with an
        // "error" member, under status 409.
        if (range.refused) {
          Json refused = range.preview;
          refused["error"] = "the plan is refused; nothing was sent";
          SendJson(response, refused, 409);
          return;
        }
        Json outcomes = Json::array();
        size_t confirmed = 0;
        // Each setting is finished before the next is queued, and one that fails does not stop the
        // rest: its outcome is listed and the loop goes on. None is forced, since Configure is
        // called with its defaults.
        for (const ZrPlannedChange& change : range.plan) {
          Json outcome = ConfigureOutcomeJson(
              profile, loop.Configure(change.device, change.changes, change.changedFields));
          confirmed += outcome["outcome"] == "confirmed" ? 1 : 0;
          outcome["id"] = ZrColonHex(change.device.identity);
          outcomes.push_back(outcome);
        }
        SendJson(response, Json{{"devices", outcomes}, {"confirmed", confirmed}});
      });

  server.Get("/export.json", [this](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"devices.json\"");
    // The position in the book and the first-part flag are shared between calls of the provider,
    // so each call carries on after the last device exported.
    auto after = std::make_shared<std::string>();
    auto first = std::make_shared<bool>(true);
    response.set_chunked_content_provider(
        "application/json", [this, after, first](size_t, httplib::DataSink& sink) {
          std::string text;
          for (const Json& device : book.ExportFrom(after.get(), kDevicesPerPart)) {
            // Each device is preceded by its separator, so no call needs to know whether more
            // follow: two devices give "[", the first, a comma, the second, and the closing
            // bracket comes with the next, empty part.
            text += (*first ? "[\n" : ",\n") + JsonText(device);
            *first = false;
          }
          if (text.empty()) {
            // With no device at all the flag is still set and the whole answer is an empty list;
            // otherwise this only closes the one that was opened.
            text = *first ? "[]\n" : "\n]\n";
            *first = false;
            sink.write(text.data(), text.size());
            sink.done();
            return true;
          }
          return sink.write(text.data(), text.size());
        });
  });

  server.Get("/export.csv", [this](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"devices.csv\"");
    auto after = std::make_shared<std::string>();
    auto first = std::make_shared<bool>(true);
    response.set_chunked_content_provider(
        "text/csv; charset=utf-8", [this, after, first](size_t, httplib::DataSink& sink) {
          // The heading goes out with the first part, so an export without devices still has its
          // heading line.
          std::string text = *first ? CsvHeadingLine(book.Headings()) : std::string();
          *first = false;
          const std::vector<Json> rows = book.RowsFrom(after.get(), kDevicesPerPart);
          text += CsvLines(rows);
          if (!sink.write(text.data(), text.size())) return false;
          // An empty part means that the book has no more devices; it is tested after the write so
          // that the heading is sent even then.
          if (rows.empty()) sink.done();
          return true;
        });
  });

  // The capture's parts one after the other, as one capture: each part
  // after the first without its file header, each read up to the whole
  // packets it held when asked for. A part removed meanwhile is left out.
  server.Get("/capture.pcap", [this](const httplib::Request&, httplib::Response& response) {
    // The list of parts and their sizes is fixed here. Packets captured while the download runs
    // are not included.
    auto parts = std::make_shared<std::vector<PacketLog::Part>>(capture.Parts());
    if (parts->empty()) {
      response.status = 404;
      response.set_content("this session keeps no capture\n", "text/plain");
      return;
    }
    struct Reading {
      size_t part = 0;
      std::ifstream file;
      uint64_t left = 0;
      bool first = true;
    };
    auto reading = std::make_shared<Reading>();
    response.set_header("Content-Disposition", "attachment; filename=\"zrcomm-session.pcap\"");
    response.set_chunked_content_provider(
        "application/vnd.tcpdump.pcap", [parts, reading](size_t, httplib::DataSink& sink) {
          // Moves on to the next part that can be read. Nothing is left at the first call, so the
          // first file is opened here too, and a file that cannot be opened is skipped by going
          // round again.
          while (reading->left == 0 || !reading->file) {
            if (reading->part >= parts->size()) {
              sink.done();
              return true;
            }
            const PacketLog::Part& part = (*parts)[reading->part++];
            reading->file = std::ifstream(part.path, std::ios::binary);
            reading->left = part.size;
            if (!reading->file) continue;
            if (!reading->first) {
              reading->file.seekg(PacketLog::kFileHeaderBytes);
              // Takes off at most what is left: the count is unsigned, and a part shorter than its
              // header would otherwise wrap to a huge number. Such a part ends at 0 and is
              // skipped.
              reading->left -= std::min<uint64_t>(reading->left, PacketLog::kFileHeaderBytes);
            }
            // Cleared only after a file has opened, so if the first part is gone, the next one
            // that opens keeps its header and the download still begins with one.
            reading->first = false;
          }
          // Never reads past the size noted at the start, even if the file has grown: a first part
          // of 200000 bytes goes out as three pieces of 65536 and one of 3392.
          std::string bytes(std::min<uint64_t>(kCapturePart, reading->left), '\0');
          reading->file.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
          bytes.resize(static_cast<size_t>(reading->file.gcount()));
          // A read that gives nothing, as from a file cut short, drops the rest of the part. The
          // call then succeeds without writing, and the next one opens the following part.
          reading->left = bytes.empty() ? 0 : reading->left - bytes.size();
          return bytes.empty() || sink.write(bytes.data(), bytes.size());
        });
  });

  // Added last: the library takes the first handler that matches, so an extra route cannot replace
  // one of those above for the same method and path.
  if (extras.routes) extras.routes(server);
}

WebServer::WebServer(DeviceBook& book, SessionLoop& loop, const Profile& profile,
                     const PacketLog& capture)
    : state_(new State(book, loop, profile, capture)) {}

WebServer::~WebServer() = default;

// Must come before Bind or Route, which read the token and host names and call the extras' routes
// once. Given later, those have no effect.
void WebServer::Extend(WebExtras extras) {
  state_->extras = std::move(extras);
}

void WebServer::Bind(const std::string& address, int port) {
  const int bound = state_->server.Bind(address, port);
  if (bound <= 0) {
    throw ToolError("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                    std::strerror(errno));
  }
  // Passes on the port that was bound rather than the one asked for, so that the accepted hosts
  // and the URL name the port in use.
  Route(address, bound);
}

void WebServer::Route(const std::string& address, int port) {
  State& state = *state_;
  state.address = address;
  state.port = port;
  // The names a browser gives as Host for this address: the address, and
  // for every address (0.0.0.0) each of this host's.
  const std::string suffix = ":" + std::to_string(state.port);
  std::vector<std::string> hosts{address + suffix};
  if (address == "0.0.0.0") {
    std::vector<ZrLocalAddress> locals;
    // If the addresses cannot be listed, the server still starts and accepts the names that need
    // no listing.
    if (ZrListLocalAddresses(&locals)) {
      for (const ZrLocalAddress& local : locals)
        hosts.push_back(ZrAddressText(local.address) + suffix);
    }
    hosts.push_back("127.0.0.1" + suffix);
    state.address = "127.0.0.1";  // the address to open on this machine
  }
  if (address == "0.0.0.0" || address == "127.0.0.1") hosts.push_back("localhost" + suffix);
  for (const std::string& name : state.extras.hostNames) {
    // A name that already contains a colon is taken as it stands, for a port other than the bound
    // one: "panel" becomes "panel:8080", while "panel:9000" stays.
    hosts.push_back(name.find(':') == std::string::npos ? name + suffix : name);
  }
  const std::string token = state.extras.token.empty() ? NewAccessToken() : state.extras.token;
  state.access = std::make_unique<Access>(token, hosts);
  state.Routes();
}

std::string WebServer::Answer(const std::string& request) {
  return state_->server.Answer(request);
}

const std::string& WebServer::Token() const {
  return state_->access->Token();
}

std::string WebServer::Url() const {
  return "http://" + state_->address + ":" + std::to_string(state_->port) + "/?" + kTokenQuery +
         "=" + state_->access->Token();
}

void WebServer::Serve() {
  state_->server.Serve();
}

void WebServer::Stop() {
  // Closed first, so that each event stream ends at its provider's next call instead of going on
  // while the server is stopping.
  state_->book.Close();
  state_->server.Stop();
}

// Serves on a second thread while `run` works on the caller's, and stops serving when `run` ends
// in either way.
void WebServer::ServeDuring(const std::function<void()>& run) {
  std::thread serving([this] { Serve(); });
  try {
    run();
  } catch (...) {
    Stop();
    // The thread must be joined before the exception goes on: destroying a std::thread that is
    // still joinable ends the program.
    serving.join();
    throw;
  }
  Stop();
  serving.join();
}

}  // namespace zrtool
