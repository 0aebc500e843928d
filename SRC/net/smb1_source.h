#pragma once
// SMB1 (NT1) for the source host of a job or a listing, when the user asked for it.
#include <optional>
#include <string>

#include "platform/smb_protocol_range.h"

namespace velunor {

// While the object lives, sessions to `host` (a host text as entered) may be set
// up over SMB1 if `allowed`; with `allowed` false it does nothing. Destinations
// never hold one.
class Smb1SourceHost {
public:
    Smb1SourceHost(const std::string& host, bool allowed);
    Smb1SourceHost(const Smb1SourceHost&) = delete;
    Smb1SourceHost& operator=(const Smb1SourceHost&) = delete;

private:
    std::optional<platform::Smb1Permission> permission_;
};

}  // namespace velunor
