#pragma once
// LSA LookupSids on a server's lsarpc pipe, through Samba's DCE/RPC client.
// Written in C: Samba's headers are C only.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum LsaLookupResult {
    kLsaLookupOk = 0,
    kLsaLookupUnreachable = 1,  // no connection to the server
    kLsaLookupRefused = 2,      // the server refused the credentials or the request
    kLsaLookupFailed = 3,       // anything else
};

// Asks `host` which of `sids` ("S-1-...") it resolves to an account, with the
// given credentials (an empty domain: the server's own). named[i] becomes 1 for
// a SID the server names and 0 otherwise. `timeoutSeconds` bounds each request.
int LsaLookupSids(const char* host, const char* domain, const char* user, const char* password,
                  const char* const* sids, size_t count, unsigned char* named, uint32_t timeoutSeconds);

#ifdef __cplusplus
}
#endif
