// The inventory's schema, as the steps that take a database from each
// version to the next: a new file runs them all, an older one the rest.
#ifndef ZRCOMM_TOOLS_ZRCOMM_SERVE_SCHEMA_H
#define ZRCOMM_TOOLS_ZRCOMM_SERVE_SCHEMA_H

#include <cstddef>
#include <cstdint>

namespace zrtool {

// PRAGMA application_id of a zrcomm inventory: "zrcm".
constexpr int64_t kInventoryApplicationId = 0x7a72636d;

// kSchemaSteps[n] takes PRAGMA user_version n to n + 1.
extern const char* const kSchemaSteps[];
extern const size_t kSchemaVersion;  // the version after the last step

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_SERVE_SCHEMA_H
