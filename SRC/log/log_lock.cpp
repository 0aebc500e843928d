#include "log/log_lock.h"

namespace velunor {

// std::mutex has a constexpr constructor, so the lock exists before any
// code of the program runs and is never used before it is built.
std::mutex logLock;

}  // namespace velunor
