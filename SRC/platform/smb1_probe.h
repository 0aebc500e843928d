#pragma once
// Tells an SMB1-only host from other hosts that drop a connection.
#include <string>

namespace velunor::platform {

// True when `host` (URL form) accepts an SMB1 (NT1) negotiation: it answers an
// anonymous login over NT1 with a listing or a refusal of the login. No account is
// sent. Takes the SMB lock; call without it.
bool HostSpeaksSmb1(const std::string& urlHost);

// True for the failures with which a host that speaks only SMB1 ends an SMB2
// negotiation.
bool MayBeSmb1OnlyRefusal(int err);

}  // namespace velunor::platform
