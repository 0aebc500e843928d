#include "platform/security.h"

#include <libsmbclient.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/path_map.h"
#include "platform/smb_session.h"

namespace velunor::platform {

namespace {
constexpr char kLocalXattr[] = "user.velunor.ntsd";

bool ParseAce(const std::string& body, Ace& ace) {
    // SID:type/flags/mask
    auto colon = body.rfind(':');
    if (colon == std::string::npos) return false;
    ace.sid = body.substr(0, colon);
    std::string rest = body.substr(colon + 1);
    auto s1 = rest.find('/');
    auto s2 = rest.find('/', s1 == std::string::npos ? s1 : s1 + 1);
    if (s1 == std::string::npos || s2 == std::string::npos) return false;
    char* end = nullptr;
    ace.type = static_cast<uint8_t>(std::strtoul(rest.substr(0, s1).c_str(), &end, 10));
    ace.flags = static_cast<uint8_t>(std::strtoul(rest.substr(s1 + 1, s2 - s1 - 1).c_str(), &end, 10));
    ace.mask = static_cast<uint32_t>(std::strtoul(rest.substr(s2 + 1).c_str(), &end, 0));
    return !ace.sid.empty();
}
}  // namespace

bool ParseNtSecDesc(const std::string& text, SecurityDescriptor& out) {
    out = SecurityDescriptor{};
    std::stringstream ss(text);
    std::string token;
    while (std::getline(ss, token, ',')) {
        if (token.rfind("OWNER:", 0) == 0) out.owner = token.substr(6);
        else if (token.rfind("GROUP:", 0) == 0) out.group = token.substr(6);
        else if (token.rfind("ACL:", 0) == 0) {
            Ace ace;
            if (!ParseAce(token.substr(4), ace)) return false;
            out.daclPresent = true;
            out.dacl.push_back(ace);
        }
    }
    return true;
}

std::string FormatNtSecDesc(const SecurityDescriptor& sd) {
    std::string text = "REVISION:1";
    if (!sd.owner.empty()) text += ",OWNER:" + sd.owner;
    if (!sd.group.empty()) text += ",GROUP:" + sd.group;
    for (const Ace& a : sd.dacl) {
        // libsmbclient parses a written mask as decimal although it prints hex.
        text += ",ACL:" + a.sid + ":" + std::to_string(a.type) + "/" + std::to_string(a.flags) + "/" +
                std::to_string(a.mask);
    }
    return text;
}

namespace {

class RealSecurity final : public SecurityService {
public:
    ErrorCode Read(const std::string& path, SecurityDescriptor& out) override {
        MappedPath m = MapPath(path);
        std::string text;
        if (m.kind == PathKind::Local) {
            char buf[65536];
            ssize_t n = getxattr(m.local.c_str(), kLocalXattr, buf, sizeof buf);
            if (n < 0) {
                if (errno != ENODATA && errno != ENOTSUP) return ErrorFromErrno(errno);
                out = SecurityDescriptor{};  // no descriptor kept: none to carry
                return kSuccess;
            }
            text.assign(buf, static_cast<size_t>(n));
        } else {
            auto lease = SmbSession::Instance().Acquire();
            if (!lease.ctx) return kGenericFailure;
            std::string buf(65536, '\0');
            errno = 0;
            int n = smbc_getFunctionGetxattr(lease.ctx)(lease.ctx, m.url.c_str(), "system.nt_sec_desc.*",
                                                        buf.data(), buf.size() - 1);
            if (n < 0) return ErrorFromErrno(errno ? errno : EACCES);
            text = buf.c_str();
        }
        return ParseNtSecDesc(text, out) ? kSuccess : kGenericFailure;
    }

    ErrorCode Write(const std::string& path, const SecurityDescriptor& sd) override {
        for (const Ace& a : sd.dacl) {
            // The text form has no room for object identifiers.
            if (a.type != 0 && a.type != 1) return kGenericFailure;
        }
        MappedPath m = MapPath(path);
        if (m.kind == PathKind::Local) return WriteLocal(path, m.local, sd);
        if (!sd.daclPresent) return WriteOwnerAndGroup(m.url, sd);
        // An empty (or null) DACL cannot be said in this form; refused rather than guessed.
        if (sd.dacl.empty()) return kAccessDenied;
        // Owner and group left out of the text stay as the object has them.
        return SetSmbAttribute(m.url, "system.nt_sec_desc.*", FormatNtSecDesc(sd));
    }

private:
    static ErrorCode SetSmbAttribute(const std::string& url, const char* name, const std::string& value) {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        errno = 0;
        int rc = smbc_getFunctionSetxattr(lease.ctx)(lease.ctx, url.c_str(), name, value.c_str(), value.size(), 0);
        // A refused write comes back as -1 with errno 0.
        if (rc != 0) return errno ? ErrorFromErrno(errno) : kAccessDenied;
        return kSuccess;
    }

    static ErrorCode WriteOwnerAndGroup(const std::string& url, const SecurityDescriptor& sd) {
        if (!sd.owner.empty())
            if (ErrorCode rc = SetSmbAttribute(url, "system.nt_sec_desc.owner", sd.owner); rc != kSuccess) return rc;
        if (!sd.group.empty())
            if (ErrorCode rc = SetSmbAttribute(url, "system.nt_sec_desc.group", sd.group); rc != kSuccess) return rc;
        return kSuccess;
    }

    // The parts left out keep what the attribute already holds.
    ErrorCode WriteLocal(const std::string& path, const std::string& local, const SecurityDescriptor& sd) {
        SecurityDescriptor merged = sd;
        if (sd.owner.empty() || sd.group.empty() || !sd.daclPresent) {
            SecurityDescriptor held;
            if (ErrorCode rc = Read(path, held); rc != kSuccess) return rc;
            if (merged.owner.empty()) merged.owner = held.owner;
            if (merged.group.empty()) merged.group = held.group;
            if (!merged.daclPresent) {
                merged.daclPresent = held.daclPresent;
                merged.dacl = held.dacl;
            }
        }
        std::string text = FormatNtSecDesc(merged);
        return setxattr(local.c_str(), kLocalXattr, text.data(), text.size(), 0) == 0 ? kSuccess
                                                                                      : ErrorFromErrno(errno);
    }
};

}  // namespace

SecurityService& RealSecurityService() {
    static RealSecurity service;
    return service;
}

}  // namespace velunor::platform
