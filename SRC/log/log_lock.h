#pragma once
// One lock for every log writer in the process, so that lines and blocks
// written by different runs or threads never mix.
#include <mutex>

namespace velunor {

extern std::mutex logLock;

}  // namespace velunor
