#include "engine/workers/run_context.h"

namespace velunor {

const RunContext& UsersRunContext() {
    static const RunContext users;
    return users;
}

}  // namespace velunor
