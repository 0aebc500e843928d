#pragma once
// Samba's client libraries keep per-thread state (talloc stack frames) that is
// safe across threads only once they have been given thread functions. The
// libsmbclient of Debian 12 exports no way to do so; the utility library under it
// does.

namespace velunor::platform {

// Hands Samba POSIX mutexes and thread-local storage. Call before the first use
// of any Samba library; later calls do nothing. False when the library offers no
// way to take them, and then no two threads may be inside it at once.
bool InstallSmbThreadFunctions();

}  // namespace velunor::platform
