#pragma once
// Carrying a source object's owner, group and filtered DACL to its copy.
#include <cstddef>
#include <string>

#include "platform/security.h"

namespace velunor {

// What goes to the destination for one object.
struct SecurityTransfer {
    // Owner and group empty when the target cannot name them; no DACL when
    // filtering left none (the destination keeps the one it inherits).
    platform::SecurityDescriptor descriptor;
    // Entries of types the text form cannot carry, dropped one by one.
    size_t droppedEntries = 0;
};

// Reads the source's owner, group and DACL and filters them for the target
// system: drops entries of types the text form cannot carry, the entries for
// machine or domain accounts the target cannot name and those that are only
// inherited, and leaves out an owner or group the target cannot name. False
// when the source cannot be read or the target cannot be asked.
bool PrepareSourceSecurity(const std::string& source, const std::string& targetSystem, SecurityTransfer& out);

// Writes what `transfer` holds to the destination (never the SACL). True on success.
bool WriteDestinationSecurity(const std::string& destination, const SecurityTransfer& transfer);

// True when the destination already holds what `transfer` would write (entry
// order aside: the writing side sorts entries into the canonical order).
bool DestinationSecurityMatches(const std::string& destination, const SecurityTransfer& transfer);

// PrepareSourceSecurity, then WriteDestinationSecurity. True on success;
// `droppedEntries` (may be null) receives the count of uncarried entries, `failure` (may
// be null) the write's code, or kGenericFailure when the source side could not be prepared.
bool ApplySourceSecurity(const std::string& source, const std::string& destination,
                         const std::string& targetSystem, size_t* droppedEntries = nullptr,
                         platform::ErrorCode* failure = nullptr);

// ApplySourceSecurity up to the write, for a preview: reads the source and
// reports as ApplySourceSecurity would, but writes nothing.
bool PreviewSourceSecurity(const std::string& source, const std::string& targetSystem,
                           size_t* droppedEntries = nullptr, platform::ErrorCode* failure = nullptr);

// WriteDestinationSecurity with the platform's code.
platform::ErrorCode WriteDestinationSecurityCode(const std::string& destination, const SecurityTransfer& transfer);

}  // namespace velunor
