// Runs the zrcomm executable as a user would: arguments, standard input,
// and what it prints and returns.
#ifndef ZRCOMM_TESTS_TOOL_TOOL_RUNNER_H
#define ZRCOMM_TESTS_TOOL_TOOL_RUNNER_H

#include <string>
#include <vector>

namespace zrtest {

struct ToolRun {
  int status = -1;  // exit status, or -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& input = "");

// Lines of a text, without their newlines.
std::vector<std::string> LinesOf(const std::string& text);

}  // namespace zrtest

#endif  // ZRCOMM_TESTS_TOOL_TOOL_RUNNER_H
