#pragma once
// The pieces of a security descriptor copy: the descriptor in hand, the DACL
// being edited and the entry being looked at.
#include <optional>
#include <string>
#include <vector>

#include "platform/security.h"

namespace velunor {

// One entry of a DACL and the SID it names.
class CAceOp {
public:
    explicit CAceOp(const platform::Ace& ace) : ace_(ace) {}
    const platform::Ace& Ace() const { return ace_; }
    // A machine or domain account: a valid SID of the NT authority (5) whose
    // first sub-authority is 21. Well-known and built-in SIDs are not.
    bool IsMachineOrDomainAccount() const;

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
    // Puts the edited DACL back; none becomes a present but empty (null) DACL.
    void Rebuild(const AclEditor& editor);
    bool Write(const std::string& path) const;

private:
    platform::SecurityDescriptor descriptor_;
};

// Drops the entries for machine or domain accounts that `targetSystem` cannot name.
bool FilterUnresolvableAces(AclEditor& editor, const std::string& targetSystem);
// Drops the entries whose flags are exactly "inherited" (0x10) and nothing else.
bool FilterInheritedAces(AclEditor& editor);

// The accounts each target system can name are asked for once per run: the run
// forgets them at its start.
void ForgetKnownAccounts();

}  // namespace velunor
