#include "cli/discover_command.h"

#include <cstdio>
#include <string>

#include "cli/copy_command.h"
#include "net/host_discovery.h"

namespace velunor::cli {
namespace {

class HostPrinter : public platform::MessageTarget {
public:
    void post(uint32_t message, uintptr_t, intptr_t) override {
        if (message != platform::WM_HOST_FOUND) return;
        std::printf("%s\n", found.Take().value_or(std::string()).c_str());
        std::fflush(stdout);
    }
    FoundHosts found;
};

}  // namespace

int RunDiscover(const CliOptions&) {
    HostPrinter window;
    HostDiscoveryThread(window, window.found);
    return ExitDone;
}

}  // namespace velunor::cli
