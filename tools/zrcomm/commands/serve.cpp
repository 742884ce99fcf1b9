// zrcomm serve: the site service (see serve/site_service.h).
#include "cli/cli.h"
#include "cli/display_options.h"
#include "serve/serve_config.h"
#include "serve/site_service.h"

namespace zrtool {

namespace {

// Keeps what the service is asked to do apart from how values are displayed, since RunSiteService
// takes the two as separate arguments.
struct ServeOptions {
  ServeRequest request;
  DisplayOptions display;
};

}  // namespace

void AddServeCommand(CLI::App& app, Command& selected) {
  // Static, as the parser fills it in after this function has returned and the stored command
  // reads it later without a capture.
  static ServeOptions options;
  CLI::App* command = app.add_subcommand(
      "serve",
      "Run the site service: an inventory of devices with their history, the web page, a JSON "
      "API and Prometheus metrics");
  command
      ->add_option("-c,--config", options.request.configPath,
                   std::string("The configuration file (default: ") + kDefaultServeConfig +
                       " when it exists)")
      ->type_name("FILE");
  // Repeated settings are collected as text and handed on with the configuration path; nothing
  // here splits or checks them.
  command
      ->add_option("--set", options.request.overrides,
                   "A setting over the file's, as a line of it: interfaces=eth1,eth2, "
                   "interval=10, listen=127.0.0.1:8720, database=/path, retention_days=90, ...; "
                   "repeatable")
      ->type_name("KEY=VALUE");
  AddValueOptions(*command, options.display);
  SetFooter(*command,
            "Prints the page's address with its access token, kept in the file 'token' beside "
            "the database. SIGHUP reads the configuration again. Runs until SIGINT or SIGTERM. "
            "See docs/serve.md.");
  // The display options are applied inside the inner function, so when the service starts and not
  // while the command line is still being parsed. The reference to selected has to stay valid
  // until parsing is over.
  command->callback([&selected] {
    selected = [] { return RunSiteService(options.request, ApplyValueOptions(options.display)); };
  });
}

}  // namespace zrtool
