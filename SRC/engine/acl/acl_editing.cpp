/*
 * Edits a security descriptor in memory so that it suits another system. CSecDescOp reads the
 * descriptor and hands out a copy of its DACL as an AclEditor, the filter functions delete entries
 * from that copy, and Rebuild puts the copy back. Filters that depend on the target system share a
 * process-wide, mutex-guarded store of which SIDs each target can name. Resolve fills that store
 * and must succeed before Named is consulted.
 */
#include "engine/acl/acl_editing.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/services.h"

namespace velunor {

namespace {

constexpr uint8_t kInheritedOnly = 0x10;
constexpr uint8_t kAccessAllowed = 0, kAccessDenied = 1;
constexpr unsigned long long kNtAuthority = 5, kUnixAccountAuthority = 22;
constexpr unsigned long long kMachineOrDomain = 21;

// Splits "S-1-5-21-..." into its numbers; false for anything that is not a SID.
bool ParseSid(const std::string& text, std::vector<unsigned long long>& parts) {
    // The shortest text let through has four characters, so "S-1" alone is refused here.
    if (text.size() < 4 || text.compare(0, 2, "S-") != 0) return false;
    parts.clear();
    size_t pos = 2;
    // The comparison includes the end of the text so that a trailing dash is caught: in "S-1-5-"
    // the last pass starts at position 6, finds an empty number and fails. After a normal last
    // number pos is one past the size and the loop ends.
    while (pos <= text.size()) {
        size_t end = text.find('-', pos);
        if (end == std::string::npos) end = text.size();
        if (end == pos) return false;
        unsigned long long value = 0;
        for (size_t i = pos; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            // Checked after each digit, so the value is below 2^48 before the next multiplication
            // by 10 and cannot overflow 64 bits.
            if (value > 0xFFFFFFFFFFFFull) return false;
        }
        parts.push_back(value);
        pos = end + 1;
    }
    // Revision 1, an authority, at most 15 sub-authorities.
    return parts.size() >= 2 && parts.size() <= 17 && parts[0] == 1;
}

// Per target system, per SID: whether the target names it. Only answers are
// kept; a lookup that failed is asked again for the next object.
struct KnownAccounts {
    std::mutex mutex;
    std::map<std::string, std::map<std::string, bool>> byTarget;
};

KnownAccounts& Known() {
    static KnownAccounts known;
    return known;
}

// Asks the target about every SID of `sids` it was not asked about yet, in one
// call. False when the target cannot be asked.
bool Resolve(const std::string& targetSystem, const std::vector<std::string>& sids) {
    KnownAccounts& known = Known();
    // Held across the lookup too, so a second thread wanting the same SIDs waits and then finds
    // the answers instead of asking again.
    std::lock_guard lock(known.mutex);
    auto& answers = known.byTarget[targetSystem];
    std::vector<std::string> ask;
    // Skips SIDs already answered and repeats within the list: for A, A, B with B known, just A is
    // asked.
    for (const std::string& sid : sids)
        if (!answers.count(sid) && std::find(ask.begin(), ask.end(), sid) == ask.end()) ask.push_back(sid);
    if (ask.empty()) return true;
    std::vector<bool> named;
    // Answers are matched to questions by position, so a list of another length counts as a
    // failure and nothing is stored.
    if (platform::Accounts().LookupSids(targetSystem, ask, named) != platform::kSuccess || named.size() != ask.size())
        return false;
    for (size_t i = 0; i < ask.size(); ++i) answers[ask[i]] = named[i];
    return true;
}

// After Resolve: whether the target names `sid`.
bool Named(const std::string& targetSystem, const std::string& sid) {
    KnownAccounts& known = Known();
    std::lock_guard lock(known.mutex);
    auto target = known.byTarget.find(targetSystem);
    if (target == known.byTarget.end()) return false;
    auto answer = target->second.find(sid);
    // A SID that was never asked gives false, the same as one the target does not know. Calling
    // this without a successful Resolve would therefore make the filters drop good entries.
    return answer != target->second.end() && answer->second;
}

}  // namespace

// S-1-5-21-7-8-9-1001 and S-1-22-1-1000 give true; S-1-5-32-544 gives false because its first
// sub-authority is 32. Text that does not parse, such as an owner that was cleared, gives false
// and so is never sent to the target.
bool IsMachineLocalSid(const std::string& sid) {
    std::vector<unsigned long long> parts;
    if (!ParseSid(sid, parts)) return false;
    if (parts[1] == kUnixAccountAuthority) return parts.size() >= 3;
    return parts[1] == kNtAuthority && parts.size() >= 3 && parts[2] == kMachineOrDomain;
}

bool CAceOp::IsMachineOrDomainAccount() const { return IsMachineLocalSid(ace_.sid); }

bool CAceOp::IsCarriedType() const { return ace_.type == kAccessAllowed || ace_.type == kAccessDenied; }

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

// Both SIDs are settled by one Resolve before either is cleared, so a failure leaves the
// descriptor unchanged. SIDs that are not machine-local stay without being asked about.
bool CSecDescOp::FilterOwnerAndGroup(const std::string& targetSystem) {
    std::vector<std::string> ask;
    for (const std::string* sid : {&descriptor_.owner, &descriptor_.group})
        if (IsMachineLocalSid(*sid)) ask.push_back(*sid);
    if (!Resolve(targetSystem, ask)) return false;
    for (std::string* sid : {&descriptor_.owner, &descriptor_.group})
        if (IsMachineLocalSid(*sid) && !Named(targetSystem, *sid)) sid->clear();
    return true;
}

void CSecDescOp::Rebuild(const AclEditor& editor) {
    if (!editor.HasDacl()) {
        descriptor_.daclPresent = true;  // a null DACL, as the source has it
        descriptor_.dacl.clear();
        return;
    }
    descriptor_.dacl = *editor.Dacl();
    // If filtering removed all entries, the flag goes false, which tells the writer and the
    // comparison in DestinationSecurityMatches that there is no DACL to carry over.
    descriptor_.daclPresent = !descriptor_.dacl.empty();
}

// Adds to the caller's count without resetting it. Types 0, 5, 1 become 0, 1 and the count rises
// by one; the index advances only past kept entries, because a deletion moves the next one into
// place.
bool FilterUncarriedAces(AclEditor& editor, size_t& dropped) {
    size_t i = 0;
    while (i < editor.EntryCount()) {
        if (editor.Entry(i).IsCarriedType()) {
            ++i;
            continue;
        }
        if (!editor.DeleteEntry(i)) return false;
        ++dropped;
    }
    return true;
}

bool FilterUnresolvableAces(AclEditor& editor, const std::string& targetSystem) {
    std::vector<std::string> ask;
    for (size_t i = 0; i < editor.EntryCount(); ++i)
        if (editor.Entry(i).IsMachineOrDomainAccount()) ask.push_back(editor.Entry(i).Ace().sid);
    // Comes before the first deletion so that a failed lookup leaves the editor whole. After
    // ResolveAccounts has covered these SIDs, it finds nothing left to ask.
    if (!Resolve(targetSystem, ask)) return false;
    size_t i = 0;
    while (i < editor.EntryCount()) {
        CAceOp entry = editor.Entry(i);
        if (!entry.IsMachineOrDomainAccount() || Named(targetSystem, entry.Ace().sid)) {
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
        // An equality, not a bit test: flags 0x10 are dropped, while 0x13, which has the same bit
        // among others, stays.
        if (editor.Entry(i).Ace().flags != kInheritedOnly) {
            ++i;
            continue;
        }
        if (!editor.DeleteEntry(i)) return false;
    }
    return true;
}

bool ResolveAccounts(const std::string& targetSystem, const std::vector<std::string>& sids) {
    std::vector<std::string> local;
    for (const std::string& sid : sids)
        if (IsMachineLocalSid(sid)) local.push_back(sid);
    return Resolve(targetSystem, local);
}

void ForgetKnownAccounts() {
    KnownAccounts& known = Known();
    // Other functions use references into the map only while holding this lock, so clearing here
    // cannot invalidate one in use.
    std::lock_guard lock(known.mutex);
    known.byTarget.clear();
}

}  // namespace velunor
