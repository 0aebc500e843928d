// velunor-cli: one migration job from the command line, for scripts and schedules.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/copy_command.h"
#include "cli/discover_command.h"
#include "cli/list_shares_command.h"
#include "engine/service/file_worker_service.h"
#include "platform/worker_launcher.h"
#include "res/version.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    using namespace velunor::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    CliOptions options;
    std::string error;
    if (!ParseCliOptions(args, options, error)) {
        std::fprintf(stderr, "velunor-cli: %s\n%s", error.c_str(), CliUsage());
        return ExitUsage;
    }
    // Still one thread: file workers are forked from here on.
    if (options.mode == CliMode::Copy) velunor::platform::StartWorkerLauncher(&velunor::ServeFileWork);
    switch (options.mode) {
        case CliMode::Help:
            std::fputs(CliUsage(), stdout);
            return ExitDone;
        case CliMode::Version:
            std::fputs("velunor-cli " VELUNOR_VERSION "\n", stdout);
            return ExitDone;
        case CliMode::Copy:
            return RunCopyCommand(options);
        case CliMode::ListShares:
            return RunListShares(options);
        case CliMode::Discover:
            return RunDiscover(options);
    }
    return ExitUsage;
}
