#pragma once
// Whether copying owners can work at a destination share, asked before a run
// copies anything: an ordinary account may give a file no owner but itself, and
// every file's ACL would then fail one by one.
#include <string>

#include "net/share.h"

namespace velunor {

enum class OwnerRight {
    Granted,  // the account gave a file another owner
    Refused,  // the destination refused that
    Unknown,  // nothing to tell by: no other owner to try, or the try itself failed
};

// Tries on an empty file of its own, made in the destination root `destRoot` and
// removed again: the file is given the owner of the root. `share` is connected for
// the try and disconnected afterwards.
OwnerRight CheckOwnerRight(const std::string& destRoot, CShare& share);

}  // namespace velunor
