#include "engine/security_copy.h"

#include "engine/acl_editing.h"

namespace velunor {

bool ApplySourceSecurity(const std::string& source, const std::string& destination,
                         const std::string& targetSystem) {
    CSecDescOp descriptor;
    if (!descriptor.Read(source)) return false;
    AclEditor editor = descriptor.EditDacl();
    if (!FilterUnresolvableAces(editor, targetSystem) || !FilterInheritedAces(editor)) return false;
    descriptor.Rebuild(editor);
    return descriptor.Write(destination);
}

}  // namespace velunor
