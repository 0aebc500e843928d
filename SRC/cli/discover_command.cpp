#include "cli/discover_command.h"

#include <cstdio>

#include "cli/copy_command.h"
#include "net/host_discovery.h"

namespace velunor::cli {
namespace {

class HostPrinter : public platform::MessageTarget {
public:
    void post(uint32_t message, uintptr_t wParam, intptr_t) override {
        if (message != platform::WM_HOST_FOUND) return;
        std::printf("%s\n", GetDiscoveredHost(wParam).c_str());
        std::fflush(stdout);
    }
};

}  // namespace

int RunDiscover(const CliOptions&) {
    HostPrinter window;
    HostDiscoveryThread(window);
    return ExitDone;
}

}  // namespace velunor::cli
