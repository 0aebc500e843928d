#include "cli/list_shares_command.h"

#include <cstdio>
#include <string>

#include "cli/auth_file.h"
#include "cli/copy_command.h"
#include "net/host_credential_prompt.h"
#include "net/share_listing.h"
#include "res/strings.h"

namespace velunor::cli {
namespace {

// The file's credentials stand in for the user's one answer to the prompt.
class AuthFilePrompt : public HostCredentialPrompt {
public:
    explicit AuthFilePrompt(const AuthFile* auth) : auth_(auth) {}
    bool AskHostCredentials(CShare& ipcRecord) override {
        if (auth_ == nullptr || answered_) return false;
        answered_ = true;
        ipcRecord.userName = auth_->domain.empty() ? auth_->userName : auth_->domain + "\\" + auth_->userName;
        ipcRecord.password = auth_->password;
        return true;
    }

private:
    const AuthFile* auth_;
    bool answered_ = false;
};

class DoneCatcher : public platform::MessageTarget {
public:
    void post(uint32_t message, uintptr_t wParam, intptr_t) override {
        if (message == platform::WM_SHARE_LIST_DONE) code = static_cast<platform::ErrorCode>(wParam);
    }
    platform::ErrorCode code = platform::kGenericFailure;
};

}  // namespace

int RunListShares(const CliOptions& options) {
    AuthFile auth;
    const bool haveAuth = !options.listAuthFile.empty();
    if (haveAuth) {
        std::string error;
        if (!ReadAuthFile(options.listAuthFile, auth, error)) {
            std::fprintf(stderr, "velunor-cli: %s\n", error.c_str());
            return ExitError;
        }
        if (!auth.warning.empty()) std::fprintf(stderr, "velunor-cli: %s\n", auth.warning.c_str());
    }
    AuthFilePrompt prompt(haveAuth ? &auth : nullptr);
    DoneCatcher window;
    ShareListRequest request;
    request.window = &window;
    request.side = kSourceSide;
    request.host = options.listHost;
    request.prompt = &prompt;
    request.allowSmb1 = options.sourceSmb1;
    ShareListingThread(request);

    if (window.code != platform::kSuccess) {
        std::fprintf(stderr, "velunor-cli: %s (%u)\n", LoadString(ShareListErrorStringId(window.code)).c_str(),
                     static_cast<unsigned>(window.code));
        return ExitError;
    }
    for (std::size_t i = 0; i < GetShareNameCount(kSourceSide); ++i) {
        std::printf("%s\n", GetShareName(i, kSourceSide).c_str());
    }
    std::fflush(stdout);
    return ExitDone;
}

}  // namespace velunor::cli
