// The discovery side of the neighbourhood tests runs in a process of its own:
// libsmbclient reads its client configuration once per process, and the one of
// the other tests turns NetBIOS off. When the test program is started with
// VELUNOR_DISCOVERY_CHILD=1, it runs one host discovery before gtest starts,
// prints every message it receives, one per line, and exits.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/discovery_child.h"
#include "net/host_discovery.h"
#include "platform/messages.h"

namespace velunor::test {
namespace {

class PrintingTarget : public platform::MessageTarget {
public:
    void post(uint32_t message, uintptr_t wParam, intptr_t) override {
        if (message == platform::WM_HOST_FOUND) {
            std::printf("FOUND %zu %s\n", static_cast<std::size_t>(wParam),
                        found.Take().value_or(std::string()).c_str());
        } else if (message == platform::WM_HOST_DISCOVERY_DONE) {
            std::printf("DONE\n");
        } else {
            std::printf("OTHER %u\n", message);
        }
        std::fflush(stdout);
    }
    FoundHosts found;
};

const bool kChildRan = [] {
    const char* mode = std::getenv(kDiscoveryChildVariable);
    if (mode == nullptr || std::strcmp(mode, "1") != 0) return false;
    PrintingTarget target;
    const int exitCode = HostDiscoveryThread(target, target.found);
    std::fflush(stdout);
    _exit(exitCode == 0 ? 0 : 3);
}();

}  // namespace
}  // namespace velunor::test
