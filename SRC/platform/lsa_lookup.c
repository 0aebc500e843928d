/*
 * Asks a server over DCE/RPC which SIDs belong to accounts. LsaLookupSids creates a talloc context
 * and passes it to Lookup, which connects to the pipe, opens a policy handle, sends all SIDs in
 * one request and turns the reply into one flag per SID. Failures on the way are reduced to the
 * four result codes, and `named` is written only when the result is kLsaLookupOk. Request and
 * reply are matched by position, so the order of `sids` must stay the same throughout.
 */
#include "platform/lsa_lookup.h"

#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

#include <talloc.h>
#include <tevent.h>
#include <util/data_blob.h>
#include <core/ntstatus.h>
#include <param.h>
#include <credentials.h>
#include <dcerpc.h>
#include <gen_ndr/lsa.h>
#include <gen_ndr/security.h>

extern const struct ndr_interface_table ndr_table_lsarpc;

enum {
    kLookupNamesRight = 0x00000800,  // LSA_POLICY_LOOKUP_NAMES
    kMaxSubAuthorities = 15,
};

// "S-1-5-21-1-2-3-1000" into its binary form; false for anything else.
static bool ParseSid(const char* text, struct dom_sid* sid) {
    // Also sets num_auths to 0, from which the loop below counts up.
    memset(sid, 0, sizeof *sid);
    if (strncmp(text, "S-1-", 4) != 0) return false;
    const char* p = text + 4;
    char* end = NULL;
    unsigned long long authority = strtoull(p, &end, 10);
    // The authority field has 48 bits; a larger value would lose its top bits in the six bytes.
    if (end == p || authority > 0xFFFFFFFFFFFFull) return false;
    sid->sid_rev_num = 1;
    // Most significant byte first: authority 5 becomes 0,0,0,0,0,5.
    for (int i = 0; i < 6; ++i) sid->id_auth[i] = (uint8_t)(authority >> (8 * (5 - i)));
    p = end;
    // Each turn takes one "-number" group. "S-1-5-21-1-2-3-1000" yields the five sub-authorities
    // 21, 1, 2, 3 and 1000, while a trailing "-" with no digits fails on end == p + 1.
    while (*p == '-') {
        // Checked before storing, so a sixteenth group cannot write past the array.
        if (sid->num_auths >= kMaxSubAuthorities) return false;
        unsigned long long value = strtoull(p + 1, &end, 10);
        if (end == p + 1 || value > 0xFFFFFFFFull) return false;
        sid->sub_auths[sid->num_auths++] = (uint32_t)value;
        p = end;
    }
    return *p == '\0';
}

// Finds an operation number by name, since the table's index is the number sent on the wire; -1
// when the table has no such call.
static int CallNumber(const char* name) {
    for (uint32_t i = 0; i < ndr_table_lsarpc.num_calls; ++i)
        if (strcmp(ndr_table_lsarpc.calls[i].name, name) == 0) return (int)i;
    return -1;
}

// Samba answers a Unix-account SID (S-1-22-1-uid) with the bare number as the
// name when no such account exists there: that is no account.
static bool IsBareNumber(const char* sidText, const char* name) {
    if (strncmp(sidText, "S-1-22-", 7) != 0) return false;
    const char* last = strrchr(sidText, '-');
    // For "S-1-22-1-1000" the text after the last dash is "1000": a name of "1000" is rejected, a
    // name such as "backup" is kept.
    return last && strcmp(last + 1, name) == 0;
}

// Having an entry in the reply is not enough: types such as deleted, invalid or unknown fall to
// the default and count as unnamed, as does a null or empty name.
static bool Named(const char* sidText, const struct lsa_TranslatedName* name) {
    switch (name->sid_type) {
        case SID_NAME_USER:
        case SID_NAME_DOM_GRP:
        case SID_NAME_DOMAIN:
        case SID_NAME_ALIAS:
        case SID_NAME_WKN_GRP:
        case SID_NAME_COMPUTER:
            return name->name.string && name->name.string[0] && !IsBareNumber(sidText, name->name.string);
        default:
            return false;
    }
}

// Expects a status already known to be a failure; one that is not listed becomes kLsaLookupFailed,
// never success.
static int FromStatus(NTSTATUS status) {
    if (NT_STATUS_EQUAL(status, NT_STATUS_ACCESS_DENIED) || NT_STATUS_EQUAL(status, NT_STATUS_LOGON_FAILURE) ||
        NT_STATUS_EQUAL(status, NT_STATUS_WRONG_PASSWORD) || NT_STATUS_EQUAL(status, NT_STATUS_ACCOUNT_DISABLED))
        return kLsaLookupRefused;
    if (NT_STATUS_EQUAL(status, NT_STATUS_HOST_UNREACHABLE) || NT_STATUS_EQUAL(status, NT_STATUS_NETWORK_UNREACHABLE) ||
        NT_STATUS_EQUAL(status, NT_STATUS_CONNECTION_REFUSED) || NT_STATUS_EQUAL(status, NT_STATUS_IO_TIMEOUT) ||
        NT_STATUS_EQUAL(status, NT_STATUS_BAD_NETWORK_NAME) || NT_STATUS_EQUAL(status, NT_STATUS_CONNECTION_RESET))
        return kLsaLookupUnreachable;
    return kLsaLookupFailed;
}

static int Lookup(TALLOC_CTX* mem, const char* host, const char* domain, const char* user, const char* password,
                  const char* const* sids, size_t count, unsigned char* named, uint32_t timeoutSeconds) {
    static bool initialised = false;
    // Library set-up is done once per process. The flag is set only after success, so a failed
    // attempt is repeated on the next call.
    if (!initialised) {
        if (!NT_STATUS_IS_OK(dcerpc_init())) return kLsaLookupFailed;
        initialised = true;
    }
    struct tevent_context* ev = tevent_context_init(mem);
    // A private configuration with Samba's defaults: the process-wide one
    // belongs to libsmbclient.
    struct loadparm_context* lp = loadparm_init(mem);
    struct cli_credentials* credentials = cli_credentials_init(mem);
    // One check covers all three allocations; whatever did succeed is freed with `mem`.
    if (!ev || !lp || !credentials) return kLsaLookupFailed;
    cli_credentials_set_conf(credentials, lp);
    // CRED_SPECIFIED is the strongest origin, so values Samba guesses or takes from the
    // environment do not replace the caller's.
    cli_credentials_set_domain(credentials, domain, CRED_SPECIFIED);
    cli_credentials_set_username(credentials, user, CRED_SPECIFIED);
    cli_credentials_set_password(credentials, password, CRED_SPECIFIED);
    cli_credentials_set_kerberos_state(credentials, CRED_USE_KERBEROS_DISABLED, CRED_SPECIFIED);

    // IPv6 literals go in brackets in a binding string.
    const char* binding = strchr(host, ':') ? talloc_asprintf(mem, "ncacn_np:[%s][\\pipe\\lsarpc]", host)
                                            : talloc_asprintf(mem, "ncacn_np:%s[\\pipe\\lsarpc]", host);
    struct dcerpc_pipe* pipe = NULL;
    NTSTATUS status = dcerpc_pipe_connect(mem, &pipe, binding, &ndr_table_lsarpc, credentials, ev, lp);
    if (!NT_STATUS_IS_OK(status)) return FromStatus(status);
    // The timeout belongs to the binding handle, which exists only after the connect; it applies
    // to each of the two calls below separately.
    dcerpc_binding_handle_set_timeout(pipe->binding_handle, timeoutSeconds);

    struct policy_handle policy;
    struct lsa_ObjectAttribute attributes;
    memset(&attributes, 0, sizeof attributes);
    struct lsa_OpenPolicy2 open;
    memset(&open, 0, sizeof open);
    open.in.system_name = "\\";
    open.in.attr = &attributes;
    open.in.access_mask = kLookupNamesRight;
    // The reply is written through this pointer, and the lookup then sends the same handle back,
    // so `policy` must outlive both calls.
    open.out.handle = &policy;
    int openCall = CallNumber("lsa_OpenPolicy2"), lookupCall = CallNumber("lsa_LookupSids");
    if (openCall < 0 || lookupCall < 0) return kLsaLookupFailed;
    status = dcerpc_binding_handle_call(pipe->binding_handle, NULL, &ndr_table_lsarpc, openCall, mem, &open);
    // Two results are checked: `status` tells whether the call itself got through, open.out.result
    // what the server decided.
    if (!NT_STATUS_IS_OK(status)) return FromStatus(status);
    if (!NT_STATUS_IS_OK(open.out.result)) return FromStatus(open.out.result);

    struct lsa_SidArray array;
    array.num_sids = (uint32_t)count;
    // Slot i holds sids[i]; the reply is read back by the same index.
    array.sids = talloc_zero_array(mem, struct lsa_SidPtr, count);
    if (!array.sids) return kLsaLookupFailed;
    for (size_t i = 0; i < count; ++i) {
        array.sids[i].sid = talloc_zero(mem, struct dom_sid);
        // The caller asks only for well-formed SIDs.
        if (!array.sids[i].sid || !ParseSid(sids[i], array.sids[i].sid)) return kLsaLookupFailed;
    }
    struct lsa_TransNameArray names;
    memset(&names, 0, sizeof names);
    struct lsa_RefDomainList* domains = NULL;
    uint32_t mapped = 0;
    struct lsa_LookupSids lookup;
    memset(&lookup, 0, sizeof lookup);
    lookup.in.handle = &policy;
    lookup.in.sids = &array;
    lookup.in.level = LSA_LOOKUP_NAMES_ALL;  // a domain member asks its domain too
    // Names and count travel in both directions, so the in and out pointers share the same zeroed
    // storage.
    lookup.in.names = &names;
    lookup.in.count = &mapped;
    lookup.out.domains = &domains;
    lookup.out.names = &names;
    lookup.out.count = &mapped;
    status = dcerpc_binding_handle_call(pipe->binding_handle, NULL, &ndr_table_lsarpc, lookupCall, mem, &lookup);
    if (!NT_STATUS_IS_OK(status)) return FromStatus(status);
    NTSTATUS result = lookup.out.result;
    // An error code by its value, yet a valid answer: the server knows none of the SIDs. It has to
    // be caught before the general check, which would report a failure.
    if (NT_STATUS_EQUAL(result, NT_STATUS_NONE_MAPPED)) {
        memset(named, 0, count);
        return kLsaLookupOk;
    }
    // A partly resolved list has its own status, different from plain OK; its unresolved entries
    // are sorted out by Named.
    if (!NT_STATUS_IS_OK(result) && !NT_STATUS_EQUAL(result, STATUS_SOME_UNMAPPED)) return FromStatus(result);
    // Without this, a shorter reply would make the loop read past the end of names.names.
    if (names.count != count) return kLsaLookupFailed;
    for (size_t i = 0; i < count; ++i) named[i] = Named(sids[i], &names.names[i]) ? 1 : 0;
    return kLsaLookupOk;
}

int LsaLookupSids(const char* host, const char* domain, const char* user, const char* password,
                  const char* const* sids, size_t count, unsigned char* named, uint32_t timeoutSeconds) {
    // Nothing to ask, so no connection is made and `named` is not touched.
    if (count == 0) return kLsaLookupOk;
    TALLOC_CTX* mem = talloc_new(NULL);
    if (!mem) return kLsaLookupFailed;
    // Everything, the pipe and its connection included, hangs off `mem`.
    int result = Lookup(mem, host, domain, user, password, sids, count, named, timeoutSeconds);
    // Lookup returns early from many places without cleaning up, so this single free has to run
    // after every result.
    talloc_free(mem);
    return result;
}
