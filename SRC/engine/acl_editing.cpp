#include "engine/acl_editing.h"

#include <map>
#include <mutex>
#include <set>

#include "platform/services.h"

namespace velunor {

namespace {

constexpr uint8_t kInheritedOnly = 0x10;

// Splits "S-1-5-21-..." into its numbers; false for anything that is not a SID.
bool ParseSid(const std::string& text, std::vector<unsigned long long>& parts) {
    if (text.size() < 4 || text.compare(0, 2, "S-") != 0) return false;
    parts.clear();
    size_t pos = 2;
    while (pos <= text.size()) {
        size_t end = text.find('-', pos);
        if (end == std::string::npos) end = text.size();
        if (end == pos) return false;
        unsigned long long value = 0;
        for (size_t i = pos; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            if (value > 0xFFFFFFFFFFFFull) return false;
        }
        parts.push_back(value);
        pos = end + 1;
    }
    // Revision 1, an authority, at most 15 sub-authorities.
    return parts.size() >= 2 && parts.size() <= 17 && parts[0] == 1;
}

struct KnownAccounts {
    std::mutex mutex;
    std::map<std::string, std::set<std::string>> byTarget;
};

KnownAccounts& Known() {
    static KnownAccounts known;
    return known;
}

bool CanName(const std::string& targetSystem, const std::string& sid) {
    KnownAccounts& known = Known();
    std::lock_guard lock(known.mutex);
    auto it = known.byTarget.find(targetSystem);
    if (it == known.byTarget.end()) {
        std::set<std::string> sids;
        // A target that cannot be asked names nobody.
        if (platform::Accounts().ListAccountSids(targetSystem, sids) != platform::kSuccess) sids.clear();
        it = known.byTarget.emplace(targetSystem, std::move(sids)).first;
    }
    return it->second.count(sid) != 0;
}

}  // namespace

bool CAceOp::IsMachineOrDomainAccount() const {
    std::vector<unsigned long long> parts;
    if (!ParseSid(ace_.sid, parts)) return false;
    return parts[1] == 5 && parts.size() >= 3 && parts[2] == 21;
}

bool AclEditor::DeleteEntry(size_t index) {
    if (!dacl_ || index >= dacl_->size()) return false;
    dacl_->erase(dacl_->begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool CSecDescOp::Read(const std::string& path) {
    return platform::Security().Read(path, descriptor_) == platform::kSuccess;
}

AclEditor CSecDescOp::EditDacl() const {
    if (!descriptor_.daclPresent) return AclEditor();
    return AclEditor(descriptor_.dacl);
}

void CSecDescOp::Rebuild(const AclEditor& editor) {
    descriptor_.daclPresent = true;
    descriptor_.dacl = editor.Dacl().value_or(std::vector<platform::Ace>{});
}

bool CSecDescOp::Write(const std::string& path) const {
    return platform::Security().Write(path, descriptor_) == platform::kSuccess;
}

bool FilterUnresolvableAces(AclEditor& editor, const std::string& targetSystem) {
    size_t i = 0;
    while (i < editor.EntryCount()) {
        CAceOp entry = editor.Entry(i);
        if (!entry.IsMachineOrDomainAccount() || CanName(targetSystem, entry.Ace().sid)) {
            ++i;
            continue;
        }
        // The next entry moves into place, so the index stays.
        if (!editor.DeleteEntry(i)) return false;
    }
    return true;
}

bool FilterInheritedAces(AclEditor& editor) {
    size_t i = 0;
    while (i < editor.EntryCount()) {
        if (editor.Entry(i).Ace().flags != kInheritedOnly) {
            ++i;
            continue;
        }
        if (!editor.DeleteEntry(i)) return false;
    }
    return true;
}

void ForgetKnownAccounts() {
    KnownAccounts& known = Known();
    std::lock_guard lock(known.mutex);
    known.byTarget.clear();
}

}  // namespace velunor
