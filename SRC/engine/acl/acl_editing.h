#pragma once
// The pieces of a security descriptor copy: the descriptor in hand, the DACL
// being edited and the entry being looked at.
#include <optional>
#include <string>
#include <vector>

#include "platform/security.h"

namespace velunor {

// A SID that only one machine (or its domain) gives a meaning: the NT authority
// (5) with first sub-authority 21 (machine and domain accounts), or Samba's Unix
// accounts (authority 22). Well-known and built-in SIDs are not.
bool IsMachineLocalSid(const std::string& sid);

// One entry of a DACL and the SID it names.
class CAceOp {
public:
    explicit CAceOp(const platform::Ace& ace) : ace_(ace) {}
    const platform::Ace& Ace() const { return ace_; }
    // An entry for a machine or domain account (see IsMachineLocalSid).
    bool IsMachineOrDomainAccount() const;
    // Allowed (0) and denied (1) entries: the only ones the descriptor's text
    // form carries whole. Object entries (5-7) would lose their object types.
    bool IsCarriedType() const;

private:
    platform::Ace ace_;
};

// An owned copy of a DACL, edited entry by entry; holds none when the source had none.
class AclEditor {
public:
    AclEditor() = default;
    explicit AclEditor(std::optional<std::vector<platform::Ace>> dacl) : dacl_(std::move(dacl)) {}
    bool HasDacl() const { return dacl_.has_value(); }
    size_t EntryCount() const { return dacl_ ? dacl_->size() : 0; }
    CAceOp Entry(size_t index) const { return CAceOp((*dacl_)[index]); }
    bool DeleteEntry(size_t index);
    const std::optional<std::vector<platform::Ace>>& Dacl() const { return dacl_; }

private:
    std::optional<std::vector<platform::Ace>> dacl_;
};

// The descriptor read from the source and rebuilt for the destination.
class CSecDescOp {
public:
    bool Read(const std::string& path);
    // A DACL view: an owned copy of the descriptor's DACL, or none.
    AclEditor EditDacl() const;
    // Owner and group that `targetSystem` cannot name are left out, so the
    // destination keeps its own. False when the target cannot be asked.
    bool FilterOwnerAndGroup(const std::string& targetSystem);
    // Puts the edited DACL back. None becomes a present but empty (null) DACL;
    // a DACL that filtering emptied is left out, so the destination keeps the
    // DACL it inherits there (no text form can say "empty").
    void Rebuild(const AclEditor& editor);
    const platform::SecurityDescriptor& Descriptor() const { return descriptor_; }

private:
    platform::SecurityDescriptor descriptor_;
};

// Drops the entries of types the text form cannot carry; counts them in `dropped`.
bool FilterUncarriedAces(AclEditor& editor, size_t& dropped);
// Drops the entries for machine or domain accounts that `targetSystem` cannot
// name. False when the target cannot be asked (nothing is dropped then).
bool FilterUnresolvableAces(AclEditor& editor, const std::string& targetSystem);
// Drops the entries whose flags are exactly "inherited" (0x10) and nothing else.
bool FilterInheritedAces(AclEditor& editor);

// Asks `targetSystem` in one call about those of `sids` that are machine-local
// and not asked yet; the filters above then need no call of their own. False
// when the target cannot be asked.
bool ResolveAccounts(const std::string& targetSystem, const std::vector<std::string>& sids);

// Whether each target system names a SID is asked once per run: the run forgets
// the answers at its start.
void ForgetKnownAccounts();

}  // namespace velunor
