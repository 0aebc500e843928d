#include "log/log_time.h"

#include <ctime>

namespace velunor {

LogTime CurrentLogTime() { return static_cast<LogTime>(std::time(nullptr)); }

}  // namespace velunor
