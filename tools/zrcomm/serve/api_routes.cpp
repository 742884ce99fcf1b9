/*
 * Answers HTTP requests from the inventory, the device book, the session loop and the metrics,
 * which the handlers reach through one struct of references. The read routes turn a query into
 * JSON or metrics text. The configure route checks the body, finds the device, builds the setting
 * and then hands it to the loop; a step that fails answers with a JSON error and ends the handler,
 * so nothing reaches the loop before the earlier steps have passed.
 */
#include "serve/api_routes.h"

#include <httplib.h>

#include <cstdlib>

#include "base/errors.h"
#include "ui/setting_form.h"
#include "ui/web_server.h"

namespace zrtool {

namespace {

constexpr int kDefaultChanges = 100;
constexpr int kMostChanges = 10000;

void Send(httplib::Response& response, const Json& value, int status = 200) {
  response.status = status;
  response.set_content(JsonText(value, 1) + "\n", "application/json");
}

void Refuse(httplib::Response& response, int status, const std::string& why) {
  Send(response, Json{{"error", why}}, status);
}

}  // namespace

void AddApiRoutes(httplib::Server& server, const ApiParts& parts) {
  // Copied into each handler: the parts outlive the server.
  const ApiParts p = parts;

  server.Get("/api/v1/devices", [p](const httplib::Request&, httplib::Response& response) {
    Send(response, p.inventory.Devices());
  });

  // The pattern takes only lower-case hex digits and colons; an identity in upper case does not
  // match this route at all.
  server.Get(R"(/api/v1/devices/([0-9a-f:]+))",
             [p](const httplib::Request& request, httplib::Response& response) {
               const Json device = p.inventory.Device(request.matches[1]);
               if (device.is_null()) return Refuse(response, 404, "no device with that identity");
               Send(response, device);
             });

  server.Get("/api/v1/changes", [p](const httplib::Request& request, httplib::Response& response) {
    int64_t since = 0;
    if (request.has_param("since")) {
      // ParseIsoTime returns -1 for text it cannot read, which leaves 0 free to mean "from the
      // beginning" when the parameter is absent.
      since = ParseIsoTime(request.get_param_value("since"));
      if (since < 0) {
        return Refuse(response, 400, "since takes a UTC time such as 2026-12-25T14:03:07.123Z");
      }
    }
    int limit = kDefaultChanges;
    if (request.has_param("limit")) {
      // Text without a leading number becomes 0 here and is refused by the range check.
      limit = std::atoi(request.get_param_value("limit").c_str());
      if (limit < 1 || limit > kMostChanges) {
        return Refuse(response, 400, "limit takes a number from 1 to 10000");
      }
    }
    Send(response, p.inventory.Configurations(since, limit));
  });

  server.Post(R"(/api/v1/devices/([0-9a-f:]+)/configure)", [p](const httplib::Request& request,
                                                               httplib::Response& response) {
    // With `false` as the last argument the parser returns a discarded value instead of throwing.
    // That value is no object, so broken JSON gets the same 400 as a body of the wrong shape.
    const Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("changes")) {
      return Refuse(response, 400,
                    "the body must be a JSON object with \"changes\": {member: value}");
    }
    // The book decides here, not the database: a device that the book lacks gets a 404 even if the
    // inventory has a row for it.
    ZrDevice device;
    if (!p.book.Find(request.matches[1], &device)) {
      return Refuse(response, 404, "no device with that identity answered");
    }
    SettingRequest setting;
    try {
      setting = SettingFromForm(p.profile, device, body["changes"]);
    } catch (const ToolError& error) {
      return Refuse(response, 400, error.what());
    }
    std::string who =
        body.contains("user") && body["user"].is_string() ? body["user"].get<std::string>() : "";
    // The right side is evaluated before the append, so both tests look at the user name alone.
    // User "ann" gives "ann (api from ADDRESS)"; without a user it is "api from ADDRESS".
    who += (who.empty() ? "api from " : " (api from ") + request.remote_addr +
           (who.empty() ? "" : ")");
    const ZrConfigureResult result =
        p.loop.Configure(device, setting.changes, setting.changed, who);
    // The status is 200 whatever the outcome; a caller has to read the result in the JSON.
    Send(response, ConfigureOutcomeJson(p.profile, result));
  });

  server.Get("/metrics", [p](const httplib::Request&, httplib::Response& response) {
    response.set_content(p.metrics.Text(p.inventory.States()), kMetricsContentType);
  });
}

}  // namespace zrtool
