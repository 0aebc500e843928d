#pragma once
// The log controller of a copy run: the standard texts and the five
// registered (category, status) pairs in their fixed order.
#include "log/log_ctrl.h"

namespace velunor {

// Done, skipped and done-folder outcomes get an item line only when
// `recordCopiedFiles` is set; errors always do. Every outcome is counted. A
// `preview` pass's result log starts with a line that says nothing was written.
// A `mirror` pass also counts and always lists what it removed (or, in a preview,
// would remove), outside the totals.
LogCtrl BuildCopyRunLogCtrl(bool recordCopiedFiles, bool preview = false, bool mirror = false);

}  // namespace velunor
