// Any authentication file: read whole or in two pieces, it gives the same
// credentials; a line longer than the limit is refused, never kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/auth_file.h"

namespace {

bool Same(const velunor::cli::AuthFile& a, const velunor::cli::AuthFile& b) {
    return a.userName == b.userName && a.password == b.password && a.domain == b.domain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    std::string error;
    velunor::cli::AuthFileText whole;
    const bool wholeOk = whole.Feed(text, size, error);
    const velunor::cli::AuthFile wholeResult = whole.Finish();

    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    velunor::cli::AuthFileText pieces;
    const bool piecesOk = pieces.Feed(text, cut, error) && pieces.Feed(text + cut, size - cut, error);
    const velunor::cli::AuthFile piecesResult = pieces.Finish();

    if (wholeOk != piecesOk) std::abort();
    if (wholeOk && !Same(wholeResult, piecesResult)) std::abort();
    for (const std::string* field : {&wholeResult.userName, &wholeResult.password, &wholeResult.domain}) {
        if (field->size() > velunor::cli::kMaxAuthLineBytes || field->find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
