// SMB1 permissions: counted per host, and one host however its text is written.
#include <gtest/gtest.h>

#include <optional>

#include "platform/smb_protocol_range.h"

namespace velunor::platform {
namespace {

// Each row asks before, during and after one permission's lifetime, so a permission that outlived
// its scope would fail the same row.
TEST(Smb1PermissionTest, OneHostInEveryFormItIsWrittenInAndNoOther) {
    const struct {
        const char* granted;
        const char* asked;
        bool permitted;
    } cases[] = {
        {"127.0.0.2", "127.0.0.2", true},
        {"127.0.0.2", "127.0.0.20", false},
        {"NAS01", "nas01", true},
        {"NAS01", "NAS02", false},
        {"fe80--1s4.ipv6-literal.net", "fe80::1%4", true},
        {"fe80--1s4.ipv6-literal.net", "[fe80::1%254]", true},
        {"fe80--1s4.ipv6-literal.net", "fe80::2%4", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.granted) + " / " + c.asked);
        // The first check shows that the later "permitted" comes from this row's permission and
        // not from an earlier one.
        EXPECT_FALSE(IsSmb1Permitted(c.asked));
        {
            const Smb1Permission permission(c.granted);
            EXPECT_EQ(IsSmb1Permitted(c.asked), c.permitted);
        }
        EXPECT_FALSE(IsSmb1Permitted(c.asked));
    }
}

TEST(Smb1PermissionTest, PermissionsForOneHostAreCounted) {
    // Optionals let the test end each permission at a chosen moment. Both spellings add to one
    // host's count, so after the first reset one permission remains and the host stays permitted.
    std::optional<Smb1Permission> first, second;
    first.emplace("NAS01");
    second.emplace("nas01");
    first.reset();
    EXPECT_TRUE(IsSmb1Permitted("NAS01"));
    second.reset();
    EXPECT_FALSE(IsSmb1Permitted("NAS01"));
}

}  // namespace
}  // namespace velunor::platform
