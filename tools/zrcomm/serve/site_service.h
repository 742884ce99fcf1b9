// zrcomm serve: rounds of discovery into the device book (for the page)
// and the inventory (for history), the page with the inventory's API and
// the metrics beside it, a reload of the configuration on SIGHUP, and one
// line on standard error for each event an operator needs.
#ifndef ZRCOMM_TOOLS_ZRCOMM_SERVE_SITE_SERVICE_H
#define ZRCOMM_TOOLS_ZRCOMM_SERVE_SITE_SERVICE_H

#include <string>
#include <vector>

#include "profile/profile.h"

namespace zrtool {

struct ServeRequest {
  std::string configPath;              // empty: /etc/zrcomm/serve.conf when it exists
  std::vector<std::string> overrides;  // "key=value", after the file
};

// Runs until SIGINT or SIGTERM; the exit status.
int RunSiteService(const ServeRequest& request, const Profile& profile);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_SERVE_SITE_SERVICE_H
