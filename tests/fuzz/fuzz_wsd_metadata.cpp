// Any body a host's HTTP server sends as its metadata: what comes out is a
// short, non-empty name of printable code points, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/display_text.h"
#include "net/wsd_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    velunor::WsdComputer computer;
    if (!velunor::ParseWsdComputer(body, computer)) return 0;
    if (computer.name.empty() || computer.name.size() > velunor::kMaxWsdNameBytes) std::abort();
    // Cleaning what is already clean changes nothing.
    if (velunor::PrintableText(computer.name) != computer.name) std::abort();
    if (velunor::PrintableText(computer.container) != computer.container) std::abort();
    return 0;
}
