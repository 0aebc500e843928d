/*
 * Lets GoogleTest print the two result enums by name: it finds these overloads by
 * argument-dependent lookup, so they must stay in velunor, not velunor::test.
 */
#pragma once
// A failed comparison names the result ("Stopped", "AclError") instead of showing its bytes.
#include <ostream>

#include "engine/base/copy_types.h"
#include "engine/base/run_result.h"

namespace velunor {

// Without a default label, a value that has no case leaves the switch and prints as its number,
// like "RunResult(9)" for an unnamed 9.
inline void PrintTo(RunResult result, std::ostream* os) {
    switch (result) {
        case RunResult::Done: *os << "Done"; return;
        case RunResult::Failed: *os << "Failed"; return;
        case RunResult::Stopped: *os << "Stopped"; return;
    }
    *os << "RunResult(" << static_cast<int>(result) << ")";
}

inline void PrintTo(CopyResult result, std::ostream* os) {
    switch (result) {
        // Each case must return, or the numeric form would follow the name.
        case CopyResult::Cancelled: *os << "Cancelled"; return;
        case CopyResult::Done: *os << "Done"; return;
        case CopyResult::Skipped: *os << "Skipped"; return;
        case CopyResult::Error: *os << "Error"; return;
        case CopyResult::EncryptionError: *os << "EncryptionError"; return;
        case CopyResult::AclError: *os << "AclError"; return;
    }
    *os << "CopyResult(" << static_cast<int>(result) << ")";
}

}  // namespace velunor
