#pragma once
// How a share-listing worker asks the user for a host's user name and password.
// The user-interface layer implements it: the worker calls it and waits for the
// answer while the user-interface thread shows the prompt.
#include "net/share.h"

namespace velunor {

class HostCredentialPrompt {
public:
    virtual ~HostCredentialPrompt() = default;

    // Asks for credentials for `ipcRecord.host`, showing the record's user name
    // (the caller passes it empty). On confirm, stores what was entered in
    // `userName` and `password` and returns true; on cancel returns false.
    // Blocks the calling thread until the user has answered.
    virtual bool AskHostCredentials(CShare& ipcRecord) = 0;
};

}  // namespace velunor
