#pragma once
// Carrying a source object's owner, group and filtered DACL to its copy.
#include <string>

namespace velunor {

// Reads the source's owner, group and DACL, drops the entries the target system
// cannot name and those that are only inherited, and writes the result to the
// destination (never the SACL). True on success.
bool ApplySourceSecurity(const std::string& source, const std::string& destination,
                         const std::string& targetSystem);

}  // namespace velunor
