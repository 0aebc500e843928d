#include "cli/list_shares_command.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/auth_file.h"
#include "cli/copy_command.h"
#include "net/share_listing.h"
#include "res/strings.h"

namespace velunor::cli {
namespace {

class DoneCatcher : public platform::MessageTarget {
public:
    void post(uint32_t message, uintptr_t wParam, intptr_t) override {
        if (message != platform::WM_SHARE_LIST_DONE) return;
        code = static_cast<platform::ErrorCode>(wParam);
        if (auto result = results.Take()) names = std::move(result->names);
    }
    ShareListResults results;
    platform::ErrorCode code = platform::kGenericFailure;
    std::vector<std::string> names;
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
    DoneCatcher window;
    ShareListRequest request;
    request.window = &window;
    request.results = &window.results;
    request.side = kSourceSide;
    request.host = options.listHost;
    // The file's account is the one to list with, as an account typed in the
    // main window is; a refusal of it is reported, never covered by an anonymous
    // listing, and nobody is there to be asked for another.
    if (haveAuth) {
        request.userName = auth.domain.empty() ? auth.userName : auth.domain + "\\" + auth.userName;
        request.password = auth.password;
    }
    request.allowSmb1 = options.job.sourceSmb1;
    ShareListingThread(request);

    if (window.code != platform::kSuccess) {
        std::string text = LoadString(ShareListErrorStringId(window.code));
        if (auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, request.userName);
        std::fprintf(stderr, "velunor-cli: %s (%u)\n", text.c_str(), static_cast<unsigned>(window.code));
        return ExitError;
    }
    for (const std::string& name : window.names) std::printf("%s\n", name.c_str());
    std::fflush(stdout);
    return ExitDone;
}

}  // namespace velunor::cli
