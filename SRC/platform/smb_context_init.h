#pragma once
// Creates and initialises libsmbclient contexts without letting Samba write to stdout.
//
// libsmbclient's first context in a process points Samba's messages at stdout and reads
// the user's client configuration, which can warn (an "interfaces" line that matches
// nothing, a machine with only a loopback interface); no option can be set before that.
// velunor-cli's stdout carries the summary log's path alone, and file workers share it,
// so the messages go to stderr, during that first read too.
#include <libsmbclient.h>

namespace velunor::platform {

// smbc_new_context with fd 1 pointed at stderr meanwhile.
SMBCCTX* NewContextOffStdout();

// smbc_init_context with fd 1 pointed at stderr meanwhile, then every later message of
// Samba sent to stderr. Null when the initialisation failed (the context is then not
// freed, as with smbc_init_context).
SMBCCTX* InitContextOffStdout(SMBCCTX* ctx);

}  // namespace velunor::platform
