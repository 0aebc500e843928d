#pragma once
// The categories and statuses under which a copy run counts its outcomes.

namespace velunor {

inline constexpr int CategoryFile = 1;
inline constexpr int CategoryFolder = 2;

inline constexpr int StatusDone = 1;
inline constexpr int StatusSkipped = 2;
inline constexpr int StatusError = -1;
// Removed from the destination by a mirror: the source no longer has it.
inline constexpr int StatusRemoved = 3;

}  // namespace velunor
