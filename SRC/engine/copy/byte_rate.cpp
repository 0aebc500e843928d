/*
 * Parses bandwidth limits and writes them back as megabytes. ParseByteRate and
 * ParseMegabytesPerSecond only settle the unit and the blanks; Scale does the checking and the
 * arithmetic in integers, so no floating-point rounding enters. The output value is written only
 * on success.
 */
#include "engine/copy/byte_rate.h"

namespace velunor {

namespace {

constexpr int kMaxDecimals = 9;
constexpr uint64_t kMebibyte = 1024 * 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

uint64_t UnitOf(char suffix) {
    switch (suffix) {
        case 'K': case 'k': return 1024;
        case 'M': case 'm': return kMebibyte;
        case 'G': case 'g': return 1024 * kMebibyte;
        default: return 0;
    }
}

// `number` times `unit`, rounded down; false for a malformed number or too large a value.
bool Scale(std::string_view number, uint64_t unit, uint64_t& out) {
    const size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    // Refuses ".5" and "1."; a second point lands in `fraction` and fails the digit test there.
    if (whole.empty() || (point != std::string_view::npos && fraction.empty())) return false;
    // With at most nine decimals, the value capped at 2^40 and a unit of at most 2^30, the product
    // below stays near 2^100 and fits 128 bits.
    if (fraction.size() > kMaxDecimals) return false;
    unsigned __int128 value = 0;
    for (char c : whole) {
        if (!IsDigit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Beyond the largest limit whatever the unit: stop before the digits overflow.
        if (value > kMaxBandwidthLimit) return false;
    }
    unsigned __int128 decimals = 0, divisor = 1;
    for (char c : fraction) {
        if (!IsDigit(c)) return false;
        decimals = decimals * 10 + static_cast<unsigned>(c - '0');
        divisor *= 10;
    }
    // Multiplies before dividing to keep the fraction: "1.5" with M gives (1 * 10 + 5) * 1048576 /
    // 10 = 1572864.
    const unsigned __int128 bytes = (value * divisor + decimals) * unit / divisor;
    if (bytes == 0 || bytes > kMaxBandwidthLimit) return false;
    out = static_cast<uint64_t>(bytes);
    return true;
}

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool ParseByteRate(std::string_view text, uint64_t& bytesPerSecond) {
    if (text.empty()) return false;
    // A unit of 0 means no suffix: the last character stays in the text, and Scale refuses it
    // unless it is a digit.
    const uint64_t unit = UnitOf(text.back());
    if (unit != 0) text.remove_suffix(1);
    return Scale(text, unit != 0 ? unit : 1, bytesPerSecond);
}

bool ParseMegabytesPerSecond(std::string_view text, uint64_t& bytesPerSecond) {
    return Scale(Trimmed(text), kMebibyte, bytesPerSecond);
}

std::string MegabytesText(uint64_t bytesPerSecond) {
    // Adding half a mebibyte rounds to the nearest hundredth: 512000 bytes give 51724288 / 1048576
    // = 49, shown as "0.49".
    const uint64_t hundredths = (bytesPerSecond * 100 + kMebibyte / 2) / kMebibyte;
    std::string text = std::to_string(hundredths / 100);
    const uint64_t rest = hundredths % 100;
    if (rest != 0) {
        text += '.';
        text += static_cast<char>('0' + rest / 10);
        if (rest % 10 != 0) text += static_cast<char>('0' + rest % 10);
    }
    return text;
}

}  // namespace velunor
