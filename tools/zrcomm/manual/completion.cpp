/*
 * Generates the bash and zsh completion scripts as text by walking the CLI11 command tree.
 * BashCompletion and ZshCompletion each write a frame that finds the subcommand already typed,
 * then one case branch per subcommand from BashCommand or ZshCommand. Both take the options from
 * OptionsOf, whose value kind decides what is offered after an option. The strings pass through
 * C++ quoting and then the shell's, so an edit has to hold in both.
 */
#include "manual/completion.h"

#include <sstream>
#include <vector>

#include "manual/option_facts.h"

namespace zrtool {

namespace {

// The interfaces of the network namespace where the completion runs
// (/proc/net/dev is the reader's own; /sys/class/net is the mounter's).
constexpr const char* kBashInterfaces =
    "$(awk -F: 'NR > 2 { gsub(/ /, \"\", $1); print $1 }' /proc/net/dev 2>/dev/null)";

// With "|" between them, -p and --port become the case pattern -p|--port.
std::string Joined(const std::vector<std::string>& words, const char* between) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : between) + word;
  return joined;
}

// A description as one short phrase: up to its first sentence or clause.
std::string Phrase(const std::string& text) {
  // "Stop after N datagrams (0: no limit)" is cut at the parenthesis, and the space left before it
  // is then trimmed. A text with none of these marks is kept whole.
  std::string phrase = text.substr(0, text.find_first_of(".;("));
  while (!phrase.empty() && phrase.back() == ' ') phrase.pop_back();
  return phrase;
}

// For a single-quoted zsh word: quotes closed and reopened, and the
// characters given escaped with a backslash.
std::string ZshEscaped(const std::string& text, const std::string& specials) {
  // Inside single quotes a backslash does not escape a quote, so "it's" has to become it'\''s. The
  // other specials are read later by the zsh completion functions, which do honour a backslash.
  std::string escaped;
  for (char c : text) {
    if (c == '\'') {
      escaped += "'\\''";
    } else if (c == '\\' || specials.find(c) != std::string::npos) {
      escaped += std::string("\\") + c;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Sorts the option names by what follows them, then writes a case on the previous word with the
// full option list as the fallback. A name in none of the three value lists reaches that fallback,
// so the next word is completed as an option again.
std::string BashCommand(const CLI::App& command) {
  std::vector<std::string> words;
  std::vector<std::string> files;
  std::vector<std::string> interfaces;
  std::vector<std::string> values;
  for (const OptionFacts& option : OptionsOf(command)) {
    for (const std::string& name : option.names) {
      words.push_back(name);
      if (option.kind == ValueKind::kFile) files.push_back(name);
      if (option.kind == ValueKind::kInterface) interfaces.push_back(name);
      if (option.kind == ValueKind::kAny) values.push_back(name);
    }
  }
  std::ostringstream out;
  out << "    " << command.get_name() << ")\n      case $prev in\n";
  // A group without names is left out, since a case branch with an empty pattern is a syntax error
  // in bash.
  if (!files.empty()) {
    out << "        " << Joined(files, "|") << ")\n"
        << "          COMPREPLY=($(compgen -f -- \"$cur\"))\n          return ;;\n";
  }
  if (!interfaces.empty()) {
    out << "        " << Joined(interfaces, "|") << ")\n"
        << "          COMPREPLY=($(compgen -W \"" << kBashInterfaces << "\" -- \"$cur\"))\n"
        << "          return ;;\n";
  }
  if (!values.empty()) {
    // Returns without filling COMPREPLY: the user types a free value here, and offering option
    // names would mislead.
    out << "        " << Joined(values, "|") << ")\n          return ;;\n";
  }
  out << "      esac\n"
      << "      COMPREPLY=($(compgen -W '" << Joined(words, " ") << "' -- \"$cur\")) ;;\n";
  return out.str();
}

// Writes one _arguments specification per option. A non-repeatable -c, --count of kind kAny with
// value name N and description "Stop after N datagrams (0: no limit)" gives '(-c
// --count)'{-c,--count}'[Stop after N datagrams]:N:'. The braces stay outside the quotes so that
// zsh expands them into one specification per name.
std::string ZshCommand(const CLI::App& command) {
  std::ostringstream out;
  out << "    " << command.get_name() << ")\n      _arguments -s";
  for (const OptionFacts& option : OptionsOf(command)) {
    if (option.names.empty()) {
      // An option without names is a positional; the star lets it take all the remaining words.
      out << " \\\n        '*:" << option.positional << ":'";
      continue;
    }
    std::string action;
    if (option.kind == ValueKind::kFile) action = ":file:_files";
    if (option.kind == ValueKind::kInterface) action = ":interface:_net_interfaces";
    if (option.kind == ValueKind::kAny) action = ":" + option.valueName + ":";
    // A single name goes without braces, because zsh does not expand braces around one word.
    const std::string names =
        option.names.size() == 1 ? option.names.front() : "{" + Joined(option.names, ",") + "}";
    // The list in parentheses stops both spellings from being offered once either is used; the
    // star allows repeats.
    const std::string exclusive =
        option.repeatable ? "'*'" : "'(" + Joined(option.names, " ") + ")'";
    // Square brackets delimit the description, so those inside it are escaped.
    out << " \\\n        " << exclusive << names << "'["
        << ZshEscaped(Phrase(option.description), "[]") << "]" << action << "'";
  }
  out << " ;;\n";
  return out.str();
}

}  // namespace

std::string BashCompletion(const CLI::App& tool) {
  std::vector<std::string> commands;
  for (const CLI::App* command : CommandsOf(tool)) commands.push_back(command->get_name());
  std::vector<std::string> toolOptions;
  for (const OptionFacts& option : OptionsOf(tool)) {
    for (const std::string& name : option.names) toolOptions.push_back(name);
  }
  // The generated loop looks at the words before the cursor and stops at the first that is a
  // command name. Until there is one, the empty branch offers the commands and the tool's own
  // options.
  std::ostringstream out;
  out << "# bash completion for zrcomm, written from its command table.\n"
      << "_zrcomm() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
      << "  local command='' i\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    case ${COMP_WORDS[i]} in\n"
      << "      " << Joined(commands, "|") << ")\n"
      << "        command=${COMP_WORDS[i]}\n        break ;;\n"
      << "    esac\n  done\n"
      << "  case $command in\n"
      << "    '')\n"
      << "      COMPREPLY=($(compgen -W '" << Joined(commands, " ") << " "
      << Joined(toolOptions, " ") << "' -- \"$cur\")) ;;\n";
  for (const CLI::App* command : CommandsOf(tool)) out << BashCommand(*command);
  out << "  esac\n}\ncomplete -F _zrcomm zrcomm\n";
  return out.str();
}

std::string ZshCompletion(const CLI::App& tool) {
  std::ostringstream out;
  out << "#compdef zrcomm\n# zsh completion for zrcomm, written from its command table.\n"
      << "_zrcomm() {\n"
      << "  local -a commands\n  commands=(\n";
  for (const CLI::App* command : CommandsOf(tool)) {
    // _describe splits at the first unescaped colon, so a colon is escaped in the name but may
    // stand in the description.
    out << "    '" << ZshEscaped(command->get_name(), ":") << ":"
        << ZshEscaped(Phrase(command->get_description()), "") << "'\n";
  }
  // Dropping the first word makes the command name words[1], as _arguments expects. For "zrcomm
  // listen -p" with the cursor on the third word, CURRENT goes from 3 to 2; the two must change
  // together.
  out << "  )\n"
      << "  if (( CURRENT == 2 )); then\n"
      << "    _describe -t commands command commands\n"
      << "    compadd -- --help --version\n"
      << "    return\n  fi\n"
      << "  shift words\n  (( CURRENT-- ))\n"
      << "  case $words[1] in\n";
  for (const CLI::App* command : CommandsOf(tool)) out << ZshCommand(*command);
  // zsh autoloads a #compdef file on first use, so the script also calls the function it has just
  // defined to answer that first request.
  out << "  esac\n}\n_zrcomm \"$@\"\n";
  return out.str();
}

}  // namespace zrtool
