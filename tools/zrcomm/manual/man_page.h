// Manual pages in the man(7) format, written from the command table: the
// tool's page zrcomm(1), a page per command, zrcomm-COMMAND(1), and the
// profile's format, zrcomm-profile(5).
#ifndef ZRCOMM_TOOLS_ZRCOMM_MANUAL_MAN_PAGE_H
#define ZRCOMM_TOOLS_ZRCOMM_MANUAL_MAN_PAGE_H

#include <CLI/CLI.hpp>
#include <string>

namespace zrtool {

std::string ToolManPage(const CLI::App& tool);
std::string CommandManPage(const CLI::App& tool, const CLI::App& command);
std::string ProfileManPage();

// The page's file name: "zrcomm.1", "zrcomm-discover.1", "zrcomm-profile.5".
std::string ToolPageName();
std::string CommandPageName(const CLI::App& command);
std::string ProfilePageName();

}  // namespace zrtool

#endif  // ZRCOMM_TOOLS_ZRCOMM_MANUAL_MAN_PAGE_H
