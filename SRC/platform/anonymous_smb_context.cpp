#include "platform/anonymous_smb_context.h"

#include "platform/smb_context_init.h"
#include "platform/smb_protocol_range.h"

namespace velunor::platform {

namespace {

void AnonymousLogin(SMBCCTX*, const char*, const char*, char*, int, char* user, int userLen,
                    char* password, int passwordLen) {
    if (userLen > 0) user[0] = '\0';
    if (passwordLen > 0) password[0] = '\0';
}

}  // namespace

AnonymousSmbContext::AnonymousSmbContext(const char* minProtocol, const char* maxProtocol, int timeoutMs)
    : ctx_(NewContextOffStdout()) {
    if (!ctx_) return;
    smbc_setDebug(ctx_, 0);
    smbc_setFunctionAuthDataWithContext(ctx_, AnonymousLogin);
    smbc_setOptionUseKerberos(ctx_, 0);
    smbc_setOptionUseCCache(ctx_, 0);
    smbc_setTimeout(ctx_, timeoutMs);
    initialised_ = SetProtocolRange(ctx_, minProtocol, maxProtocol) && InitContextOffStdout(ctx_) != nullptr;
}

AnonymousSmbContext::~AnonymousSmbContext() {
    if (!ctx_) return;
    RestoreSecureProtocolRange(ctx_);
    smbc_free_context(ctx_, 1);
}

}  // namespace velunor::platform
