#pragma once
// A throwaway libsmbclient context that logs in anonymously with a fixed dialect
// range, for questions that need no account (browse lists, which dialects a host
// speaks). Create and use it only with the SMB lock held: the range is
// process-wide, and the destructor puts the secure range back.
#include <libsmbclient.h>

namespace velunor::platform {

class AnonymousSmbContext {
public:
    AnonymousSmbContext(const char* minProtocol, const char* maxProtocol, int timeoutMs);
    ~AnonymousSmbContext();
    AnonymousSmbContext(const AnonymousSmbContext&) = delete;
    AnonymousSmbContext& operator=(const AnonymousSmbContext&) = delete;
    // Null when the context could not be set up.
    SMBCCTX* get() const { return initialised_ ? ctx_ : nullptr; }

private:
    SMBCCTX* ctx_;
    bool initialised_ = false;
};

}  // namespace velunor::platform
