#include "platform/smb_context_init.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace velunor::platform {

namespace {

// While it lives, what is written to fd 1 goes to stderr.
class StdoutToStderr {
public:
    StdoutToStderr() {
        std::fflush(stdout);
        saved_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        redirected_ = saved_ >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) >= 0;
    }
    ~StdoutToStderr() {
        if (redirected_) ::dup2(saved_, STDOUT_FILENO);
        if (saved_ >= 0) ::close(saved_);
    }
    StdoutToStderr(const StdoutToStderr&) = delete;
    StdoutToStderr& operator=(const StdoutToStderr&) = delete;

private:
    int saved_ = -1;
    bool redirected_ = false;
};

}  // namespace

SMBCCTX* NewContextOffStdout() {
    StdoutToStderr guard;
    SMBCCTX* ctx = smbc_new_context();
    // Process-wide and sticky: Samba's later messages go to stderr as well.
    if (ctx) smbc_setOptionDebugToStderr(ctx, 1);
    return ctx;
}

SMBCCTX* InitContextOffStdout(SMBCCTX* ctx) {
    StdoutToStderr guard;
    return smbc_init_context(ctx);
}

}  // namespace velunor::platform
