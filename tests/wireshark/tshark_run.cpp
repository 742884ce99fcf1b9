/*
 * Runs tshark through the shell and collects its exit status, output and error text. The command
 * is assembled from quoted parts, its standard output is read through a pipe, and its standard
 * error goes to a file in workDir that is read once the process has ended.
 */
#include "tshark_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zrws {
namespace {

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A quote cannot be escaped inside single quotes, so each one closes the string, adds \' and
  // opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string WithoutRootWarning(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Running as user \"root\"", 0) != 0) kept += line + "\n";
  }
  return kept;
}

}  // namespace

bool TsharkAvailable() {
  const std::string tshark = ZRCOMM_TSHARK;
  return !tshark.empty() && access(tshark.c_str(), X_OK) == 0;
}

TsharkOutput RunTshark(const std::string& workDir, const std::string& capture,
                       const std::vector<std::string>& args) {
  const std::string errFile = workDir + "/tshark.err";
  std::string command = "env HOME=" + ShellQuoted(workDir) +
                        " XDG_CONFIG_HOME=" + ShellQuoted(workDir) +
                        " WIRESHARK_CONFIG_DIR=" + ShellQuoted(workDir) + " " +
                        ShellQuoted(ZRCOMM_TSHARK) + " -n -r " + ShellQuoted(capture) + " -X " +
                        ShellQuoted(std::string("lua_script:") + ZRCOMM_DISSECTOR);
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  command += " 2>" + ShellQuoted(errFile);

  TsharkOutput output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[65536];
  // Reads to the end before pclose, so that tshark cannot block on a full pipe.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.out.append(buffer, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) output.status = WEXITSTATUS(status);
  std::ifstream err(errFile);
  std::stringstream text;
  text << err.rdbuf();
  output.err = WithoutRootWarning(text.str());
  return output;
}

}  // namespace zrws
