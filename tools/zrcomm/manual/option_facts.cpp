#include "manual/option_facts.h"

#include <algorithm>

namespace zrtool {

namespace {

// The name that the interface validator carries (see cli.h).
constexpr const char* kInterfaceValidator = "interface";
constexpr const char* kFileValue = "FILE";

bool ChecksInterface(const CLI::Option& option) {
  // get_validator throws for a name that the option does not check.
  try {
    return const_cast<CLI::Option&>(option).get_validator(kInterfaceValidator) != nullptr;
  } catch (const CLI::OptionNotFound&) {
    return false;
  }
}

}  // namespace

std::vector<OptionFacts> OptionsOf(const CLI::App& command) {
  std::vector<OptionFacts> all;
  for (const CLI::Option* option : command.get_options()) {
    OptionFacts facts;
    for (const std::string& name : option->get_snames()) facts.names.push_back("-" + name);
    for (const std::string& name : option->get_lnames()) facts.names.push_back("--" + name);
    if (facts.names.empty()) facts.positional = option->get_name(true);
    facts.description = option->get_description();
    if (option->get_expected_max() != 0) {  // a flag expects no value
      const std::string type = option->get_type_name();
      const size_t colon = type.find(':');
      facts.valueName = type.substr(0, colon);
      if (colon != std::string::npos) facts.valueRule = type.substr(colon + 1);
      // A rule that is a name of its own (SECONDS, NAME|IPV4) names the value better.
      if (facts.valueRule.find(' ') == std::string::npos && !facts.valueRule.empty()) {
        facts.valueName = facts.valueRule;
        facts.valueRule.clear();
      }
      facts.defaultValue = option->get_default_str();
      facts.repeatable = option->get_expected_max() == CLI::detail::expected_max_vector_size;
      facts.kind = ChecksInterface(*option)        ? ValueKind::kInterface
                   : facts.valueName == kFileValue ? ValueKind::kFile
                                                   : ValueKind::kAny;
    }
    for (const CLI::Option* other : option->get_excludes())
      facts.excludes.push_back(other->get_name());
    std::sort(facts.excludes.begin(),
              facts.excludes.end());  // a set of pointers has no stable order
    all.push_back(facts);
  }
  return all;
}

std::vector<const CLI::App*> CommandsOf(const CLI::App& tool) {
  return tool.get_subcommands([](const CLI::App*) { return true; });
}

}  // namespace zrtool
