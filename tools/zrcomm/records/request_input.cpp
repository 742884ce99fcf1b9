#include "records/request_input.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/errors.h"
#include "records/record_json.h"

namespace zrtool {

namespace {

std::string ReadAll(const std::string& path) {
  if (path == "-") {
    std::ostringstream text;
    text << std::cin.rdbuf();
    return text.str();
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ToolError("cannot read " + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void AddNamed(const std::string& member, std::vector<const ZrFieldInfo*>* named) {
  const ZrFieldInfo* row = InputRowOf(member);
  if (named != nullptr && row != nullptr &&
      std::find(named->begin(), named->end(), row) == named->end()) {
    named->push_back(row);
  }
}

}  // namespace

ZrCommRequest BuildRequest(const RequestInput& input, std::vector<const ZrFieldInfo*>* named) {
  if (input.jsonPath.empty() && input.assignments.empty()) {
    throw UsageError("no request given: use --json FILE and/or --set MEMBER=VALUE");
  }
  ZrCommRequest request;
  bool channelCountGiven = false;
  if (!input.jsonPath.empty()) {
    const std::string source = input.jsonPath == "-" ? "standard input" : input.jsonPath;
    const std::string text = ReadAll(input.jsonPath);
    std::vector<std::string> keys;
    try {
      StoreRecordJson(text, request, &channelCountGiven, &keys);
    } catch (const ToolError& error) {
      throw ToolError(source + ": " + error.what());
    }
    for (const std::string& key : keys) AddNamed(key, named);
  }
  for (const std::string& assignment : input.assignments) {
    // A --set is part of the command line: what is wrong with it is a
    // usage error, unlike what is wrong inside a JSON file.
    try {
      StoreAssignment(assignment, request, &channelCountGiven);
    } catch (const UsageError&) {
      throw;
    } catch (const ToolError& error) {
      const std::string what = error.what();
      throw UsageError(what.compare(0, 6, "--set ") == 0 ? what
                                                         : "--set " + assignment + ": " + what);
    }
    AddNamed(assignment.substr(0, assignment.find('=')), named);
  }
  if (!channelCountGiven) request.channelCount = ChannelCountFor(request);
  return request;
}

}  // namespace zrtool
