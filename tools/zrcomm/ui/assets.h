// The web interface's page assets (HTML, CSS, JavaScript), compiled into the
// tool from tools/zrcomm/ui/assets so that nothing is fetched from outside.
#ifndef ZRCOMM_TOOLS_ZRCOMM_UI_ASSETS_H
#define ZRCOMM_TOOLS_ZRCOMM_UI_ASSETS_H

#include <cstddef>
#include <string>

namespace zrtool {

struct UiAsset {
  const char* path;  // "/index.html", "/app.js", ...
  const char* type;  // its Content-Type
  const unsigned char* data;
  size_t size;
};

// The asset served at `path`, or null.
const UiAsset* FindUiAsset(const std::string& path);

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_UI_ASSETS_H
