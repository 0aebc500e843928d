/*
 * Turns a source object's security into a SecurityTransfer fit for the target system, then writes
 * it, compares it with what the destination holds, or just reports on it. Preparation goes through
 * CSecDescOp and AclEditor: read, filter the DACL copy, settle owner and group, rebuild. Applying
 * and previewing share that preparation, so they drop the same entries by the same rules.
 */
#include "engine/acl/security_copy.h"

#include <algorithm>
#include <tuple>

#include "engine/acl/acl_editing.h"
#include "platform/services.h"

namespace velunor {

namespace {

// Sorts by SID, type, flags and mask, then removes repeats, so two lists compare equal when they
// hold the same entries in another order or with duplicates. Meant for comparison alone; the order
// entries are evaluated in is lost.
std::vector<platform::Ace> Canonical(std::vector<platform::Ace> aces) {
    auto key = [](const platform::Ace& a) { return std::tie(a.sid, a.type, a.flags, a.mask); };
    std::sort(aces.begin(), aces.end(), [&](const platform::Ace& a, const platform::Ace& b) { return key(a) < key(b); });
    aces.erase(std::unique(aces.begin(), aces.end()), aces.end());
    return aces;
}

}  // namespace

bool PrepareSourceSecurity(const std::string& source, const std::string& targetSystem, SecurityTransfer& out) {
    // Clears what an earlier object left behind. After a failure the descriptor is still empty,
    // but the dropped count may already be set.
    out = SecurityTransfer{};
    CSecDescOp descriptor;
    if (!descriptor.Read(source)) return false;
    AclEditor editor = descriptor.EditDacl();
    // These two filters need no lookup, so they run first and spare the target questions about
    // entries that go anyway. Uncarried types go before inherited entries, so an inherited entry
    // of such a type is counted as dropped.
    if (!FilterUncarriedAces(editor, out.droppedEntries) || !FilterInheritedAces(editor)) return false;
    // Every SID of the object that is still wanted, in one question to the target.
    std::vector<std::string> sids{descriptor.Descriptor().owner, descriptor.Descriptor().group};
    for (size_t i = 0; i < editor.EntryCount(); ++i) sids.push_back(editor.Entry(i).Ace().sid);
    // Stores the answers that the next two filters look up, which turns two calls to the target
    // into one.
    if (!ResolveAccounts(targetSystem, sids)) return false;
    if (!FilterUnresolvableAces(editor, targetSystem)) return false;
    if (!descriptor.FilterOwnerAndGroup(targetSystem)) return false;
    descriptor.Rebuild(editor);
    out.descriptor = descriptor.Descriptor();
    return true;
}

platform::ErrorCode WriteDestinationSecurityCode(const std::string& destination, const SecurityTransfer& transfer) {
    return platform::Security().Write(destination, transfer.descriptor);
}

bool WriteDestinationSecurity(const std::string& destination, const SecurityTransfer& transfer) {
    return WriteDestinationSecurityCode(destination, transfer) == platform::kSuccess;
}

bool DestinationSecurityMatches(const std::string& destination, const SecurityTransfer& transfer) {
    platform::SecurityDescriptor held;
    if (platform::Security().Read(destination, held) != platform::kSuccess) return false;
    const platform::SecurityDescriptor& wanted = transfer.descriptor;
    // An empty owner or group was left out on purpose, so whatever the destination has there
    // counts as a match; the same goes for a DACL that is not present.
    if (!wanted.owner.empty() && held.owner != wanted.owner) return false;
    if (!wanted.group.empty() && held.group != wanted.group) return false;
    if (wanted.daclPresent && Canonical(held.dacl) != Canonical(wanted.dacl)) return false;
    return true;
}

bool ApplySourceSecurity(const std::string& source, const std::string& destination,
                         const std::string& targetSystem, size_t* droppedEntries,
                         platform::ErrorCode* failure) {
    SecurityTransfer transfer;
    bool prepared = PrepareSourceSecurity(source, targetSystem, transfer);
    // Reported even when preparation failed, with the count reached by then.
    if (droppedEntries) *droppedEntries = transfer.droppedEntries;
    // A failed preparation skips the write, so the destination is not touched.
    const platform::ErrorCode code =
        prepared ? WriteDestinationSecurityCode(destination, transfer) : platform::kGenericFailure;
    if (failure) *failure = code;
    return code == platform::kSuccess;
}

// Success here says that the source could be read and the target asked; a write could still fail.
bool PreviewSourceSecurity(const std::string& source, const std::string& targetSystem, size_t* droppedEntries,
                           platform::ErrorCode* failure) {
    SecurityTransfer transfer;
    const bool prepared = PrepareSourceSecurity(source, targetSystem, transfer);
    if (droppedEntries) *droppedEntries = transfer.droppedEntries;
    if (failure) *failure = prepared ? platform::kSuccess : platform::kGenericFailure;
    return prepared;
}

}  // namespace velunor
