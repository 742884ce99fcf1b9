#include "ui/web_server.h"

#include <httplib.h>
#include <zrcomm/interfaces.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/cli.h"
#include "display/hex.h"
#include "ui/access.h"
#include "ui/address_range.h"
#include "ui/assets.h"
#include "ui/export_csv.h"
#include "ui/setting_form.h"

namespace zrtool {

namespace {

constexpr int kEventWaitMs = 500;
// Each open page holds one thread with its live table.
constexpr size_t kServingThreads = 32;
constexpr size_t kRowsPerEvent = 1000;  // the first rows show before the rest arrive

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

struct WebServer::State {
  DeviceBook& book;
  SessionLoop& loop;
  const Profile& profile;
  std::string capturePath;
  httplib::Server server;
  std::unique_ptr<Access> access;
  std::string address;
  int port = 0;
  WebExtras extras;

  void Routes();
  void Events(httplib::Response& response);
};

void WebServer::State::Events(httplib::Response& response) {
  auto since = std::make_shared<uint64_t>(0);
  auto pending = std::make_shared<std::vector<Json>>();
  auto started = std::make_shared<bool>(false);
  response.set_header("Cache-Control", "no-store");
  response.set_chunked_content_provider(
      "text/event-stream", [this, since, pending, started](size_t, httplib::DataSink& sink) {
        if (book.Closed()) return false;
        std::string text;
        if (!*started) {
          *started = true;
          text = "retry: 1000\nevent: overview\ndata: " + JsonText(book.Overview()) + "\n\n";
        }
        if (pending->empty()) *pending = book.RowsAfter(*since, since.get(), kEventWaitMs);
        if (!pending->empty()) {
          const size_t count = std::min(kRowsPerEvent, pending->size());
          Json rows = Json::array();
          for (size_t i = 0; i < count; ++i) rows.push_back(std::move((*pending)[i]));
          pending->erase(pending->begin(), pending->begin() + static_cast<long>(count));
          text += "event: rows\ndata: " + JsonText(rows) + "\n\n";
        } else if (text.empty()) {
          text = ": still here\n\n";  // a closed page shows as a failed write
        }
        return sink.write(text.data(), text.size());
      });
}

void WebServer::State::Routes() {
  server.new_task_queue = [] { return new httplib::ThreadPool(kServingThreads); };
  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Content-Security-Policy", kPolicy);
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("Cache-Control", "no-store");
        for (const std::string& open : extras.openPaths) {
          if (request.method == "GET" && request.path == open) {
            return httplib::Server::HandlerResponse::Unhandled;
          }
        }
        AccessRequest asked;
        asked.method = request.method;
        asked.host = request.get_header_value("Host");
        asked.origin = request.get_header_value("Origin");
        asked.queryToken = request.get_param_value(kTokenQuery);
        asked.headerToken = request.get_header_value(kTokenHeader);
        asked.cookieHeader = request.get_header_value("Cookie");
        const std::string refusal = access->Refusal(asked);
        if (refusal.empty()) return httplib::Server::HandlerResponse::Unhandled;
        response.status = 403;
        response.set_content("refused: " + refusal + "\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      });

  server.Get(R"(/|/[a-z_]+\.(html|css|js|svg))", [this](const httplib::Request& request,
                                                        httplib::Response& response) {
    const UiAsset* asset = FindUiAsset(request.path == "/" ? "/index.html" : request.path);
    if (asset == nullptr) {
      response.status = 404;
      return;
    }
    if (request.path == "/") response.set_header("Set-Cookie", access->Cookie());
    response.set_content(reinterpret_cast<const char*>(asset->data), asset->size, asset->type);
  });

  server.Get("/api/events",
             [this](const httplib::Request&, httplib::Response& response) { Events(response); });

  server.Get("/api/device", [this](const httplib::Request& request, httplib::Response& response) {
    const std::string identity = request.get_param_value("id");
    Json page = book.Page(identity);
    ZrDevice device;
    if (page.is_null() || !book.Find(identity, &device)) {
      SendJson(response, Json{{"error", "no device with that identity was found"}}, 404);
      return;
    }
    page["form"] = SettingForm(profile, device);
    SendJson(response, page);
  });

  server.Post("/api/discover", [this](const httplib::Request&, httplib::Response& response) {
    loop.DiscoverAgain();
    SendJson(response, Json{{"discovering", true}});
  });

  server.Post(
      "/api/configure", [this](const httplib::Request& request, httplib::Response& response) {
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
          setting = SettingFromForm(profile, device, body["changes"]);
        } catch (const ToolError& error) {
          SendJson(response, Json{{"error", error.what()}}, 400);
          return;
        }
        SendJson(response, ConfigureOutcomeJson(
                               profile, loop.Configure(device, setting.changes, setting.changed)));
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
          range = PlanAddressRange(profile, book, Json::parse(request.body, nullptr, false));
        } catch (const ToolError& error) {
          SendJson(response, Json{{"error", error.what()}}, 400);
          return;
        }
        if (range.refused) {
          Json refused = range.preview;
          refused["error"] = "the plan is refused; nothing was sent";
          SendJson(response, refused, 409);
          return;
        }
        Json outcomes = Json::array();
        size_t confirmed = 0;
        for (const ZrPlannedChange& change : range.plan) {
          Json outcome = ConfigureOutcomeJson(
              profile, loop.Configure(change.device, change.changes, change.changedFields));
          confirmed += outcome["outcome"] == "confirmed" ? 1 : 0;
          outcome["id"] = ToColonHex(change.device.identity);
          outcomes.push_back(outcome);
        }
        SendJson(response, Json{{"devices", outcomes}, {"confirmed", confirmed}});
      });

  server.Get("/export.json", [this](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"devices.json\"");
    response.set_content(JsonText(book.Export(), 1) + "\n", "application/json");
  });

  server.Get("/export.csv", [this](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"devices.csv\"");
    response.set_content(DevicesCsv(book.Headings(), book.Rows()), "text/csv; charset=utf-8");
  });

  server.Get("/capture.pcap", [this](const httplib::Request&, httplib::Response& response) {
    std::ifstream file(capturePath, std::ios::binary);
    if (!file) {
      response.status = 404;
      response.set_content("this session keeps no capture\n", "text/plain");
      return;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    response.set_header("Content-Disposition", "attachment; filename=\"zrcomm-session.pcap\"");
    response.set_content(bytes, "application/vnd.tcpdump.pcap");
  });

  if (extras.routes) extras.routes(server);
}

WebServer::WebServer(DeviceBook& book, SessionLoop& loop, const Profile& profile,
                     std::string capturePath)
    : state_(new State{book, loop, profile, std::move(capturePath), {}, {}, {}, 0, {}}) {}

WebServer::~WebServer() = default;

void WebServer::Extend(WebExtras extras) {
  state_->extras = std::move(extras);
}

void WebServer::Bind(const std::string& address, int port) {
  State& state = *state_;
  state.address = address;
  state.port = port == 0 ? state.server.bind_to_any_port(address) : port;
  if (state.port <= 0 || (port != 0 && !state.server.bind_to_port(address, port))) {
    throw ToolError("cannot listen on " + address + ":" + std::to_string(port));
  }
  // The names a browser gives as Host for this address: the address, and
  // for every address (0.0.0.0) each of this host's.
  const std::string suffix = ":" + std::to_string(state.port);
  std::vector<std::string> hosts{address + suffix};
  if (address == "0.0.0.0") {
    std::vector<ZrLocalAddress> locals;
    if (ZrListLocalAddresses(&locals)) {
      for (const ZrLocalAddress& local : locals)
        hosts.push_back(ZrAddressText(local.address) + suffix);
    }
    hosts.push_back("127.0.0.1" + suffix);
    state.address = "127.0.0.1";  // the address to open on this machine
  }
  if (address == "0.0.0.0" || address == "127.0.0.1") hosts.push_back("localhost" + suffix);
  for (const std::string& name : state.extras.hostNames) {
    hosts.push_back(name.find(':') == std::string::npos ? name + suffix : name);
  }
  const std::string token = state.extras.token.empty() ? NewAccessToken() : state.extras.token;
  state.access = std::make_unique<Access>(token, hosts, state.port);
  state.Routes();
}

std::string WebServer::Url() const {
  return "http://" + state_->address + ":" + std::to_string(state_->port) + "/?" + kTokenQuery +
         "=" + state_->access->Token();
}

void WebServer::Serve() {
  state_->server.listen_after_bind();
}

void WebServer::Stop() {
  state_->book.Close();
  state_->server.stop();
}

}  // namespace zrtool
