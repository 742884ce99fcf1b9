// The site service's JSON API and its metrics, as routes of the page's web
// server (and so behind the same token, Host and Origin checks):
//   GET  /api/v1/devices                    every device in the inventory
//   GET  /api/v1/devices/ID                 one, with its history
//   GET  /api/v1/changes?since=TIME&limit=N the configurations, newest first
//   POST /api/v1/devices/ID/configure       {"changes": {...}, "user": "..."}
//   GET  /metrics                           Prometheus text format
#ifndef ZRCOMM_TOOLS_ZRCOMM_SERVE_API_ROUTES_H
#define ZRCOMM_TOOLS_ZRCOMM_SERVE_API_ROUTES_H

#include "profile/profile.h"
#include "serve/inventory.h"
#include "serve/metrics.h"
#include "ui/device_book.h"
#include "ui/session_loop.h"

namespace httplib {
class Server;
}

namespace zrtool {

struct ApiParts {
  Inventory& inventory;
  ServiceMetrics& metrics;
  DeviceBook& book;
  SessionLoop& loop;
  const Profile& profile;
};

void AddApiRoutes(httplib::Server& server, const ApiParts& parts);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_SERVE_API_ROUTES_H
