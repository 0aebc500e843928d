#pragma once
// A bandwidth limit as the user writes it: bytes a second on the command line
// ("500K", "20M", "1.5G", K = 1024) or megabytes (MiB) a second in the main
// dialog's box ("20", "1.5"). Both read the same way, so a dialog's value put on a
// command line with an M means the same bytes.
#include <cstdint>
#include <string>
#include <string_view>

namespace velunor {

// The most a limit may be: far above any link, far below an overflow.
inline constexpr uint64_t kMaxBandwidthLimit = 1ull << 40;

// Digits, at most one point with digits after it (up to nine), then K, M or G (either
// case) or nothing for bytes. False for anything else, for a value that rounds down
// to 0 bytes and for one above kMaxBandwidthLimit.
bool ParseByteRate(std::string_view text, uint64_t& bytesPerSecond);

// The dialog's box: the same number with M understood, blanks around it allowed.
bool ParseMegabytesPerSecond(std::string_view text, uint64_t& bytesPerSecond);

// "20", "1.5", "0.49": megabytes a second with at most two decimals, trailing zeros dropped.
std::string MegabytesText(uint64_t bytesPerSecond);

}  // namespace velunor
