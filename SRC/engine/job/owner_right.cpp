/*
 * Finds out by trial whether an account may give a file another owner: an empty local file is
 * copied into the destination root, the copy is given the root's owner and then removed. The share
 * stays connected through all of these steps. Only that ownership write can yield Granted or
 * Refused; whatever fails before it gives Unknown, which PrepareJob lets pass without a question.
 */
#include "engine/job/owner_right.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <vector>

#include "engine/job/job_checks.h"
#include "engine/base/path_forms.h"
#include "platform/services.h"

namespace velunor {

namespace {

// An empty local file that lives as long as the object.
class EmptyTempFile {
public:
    EmptyTempFile() {
        std::string pattern = TemporaryFolder() + "velunor-owner-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkstemp(name.data());
        // path_ stays empty, so the destructor removes nothing and the try ends as Unknown.
        if (fd < 0) return;
        ::close(fd);
        path_ = name.data();
    }
    ~EmptyTempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    EmptyTempFile(const EmptyTempFile&) = delete;
    EmptyTempFile& operator=(const EmptyTempFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A name no entry of `folder` has: the user's files are never touched.
std::string FreeProbePath(const std::string& folder) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Two 32-bit numbers of 8 hex digits each make 16 characters, plus the terminating null.
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
        const std::string path = JoinPath(folder, std::string(".velunor-owner-check-") + suffix);
        if (!platform::Files().Exists(path)) return path;
    }
    // After 16 names that were all taken, the empty path makes the caller give up rather than copy
    // over an entry.
    return {};
}

OwnerRight TryOwnerOnProbe(const std::string& root) {
    platform::SecurityDescriptor rootSecurity;
    if (platform::Security().Read(root, rootSecurity) != platform::kSuccess || rootSecurity.owner.empty())
        return OwnerRight::Unknown;
    const EmptyTempFile source;
    if (source.Path().empty()) return OwnerRight::Unknown;
    const std::string probe = FreeProbePath(root);
    if (probe.empty()) return OwnerRight::Unknown;
    if (platform::Files().Copy(platform::CopyOrder{source.Path(), probe}, {}, nullptr) != platform::kSuccess)
        return OwnerRight::Unknown;
    OwnerRight right = OwnerRight::Unknown;
    platform::SecurityDescriptor made;
    // A probe that already has the root's owner proves nothing: if the root belongs to this same
    // account, writing that owner again needs no special right, so the answer stays Unknown.
    if (platform::Security().Read(probe, made) == platform::kSuccess && !made.owner.empty() &&
        made.owner != rootSecurity.owner) {
        platform::SecurityDescriptor owner;
        owner.owner = rootSecurity.owner;
        const platform::ErrorCode written = platform::Security().Write(probe, owner);
        if (written == platform::kSuccess) right = OwnerRight::Granted;
        else if (written == platform::kAccessDenied) right = OwnerRight::Refused;
    }
    (void)platform::Files().RemoveFile(probe);
    return right;
}

}  // namespace

OwnerRight CheckOwnerRight(const std::string& destRoot, CShare& share) {
    if (!share.Connect(false)) return OwnerRight::Unknown;
    const OwnerRight right = TryOwnerOnProbe(ToExtendedPath(destRoot));
    share.Disconnect();
    return right;
}

}  // namespace velunor
