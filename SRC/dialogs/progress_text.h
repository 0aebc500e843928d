#pragma once
// How the copy dialog writes amounts of data, rates and durations.
#include <QString>
#include <cstdint>

namespace velunor {

// "0 バイト", "512 バイト", "1.5 KiB", "4.0 GiB": powers of 1024, one decimal above bytes.
QString FormatBytes(uint64_t bytes);
// "35.2 MiB/秒".
QString FormatRate(uint64_t bytesPerSecond);
// "0:05", "12:34", "1:02:03": minutes and seconds, hours only when there are any.
QString FormatElapsed(int64_t seconds);

}  // namespace velunor
