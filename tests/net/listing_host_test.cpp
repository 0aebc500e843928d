// Host texts as the share listing hands them to the network client; nothing is resolved.
#include <gtest/gtest.h>

#include <ostream>

#include "fixture/case_name.h"
#include "net/host_text.h"
#include "net/share_listing.h"

namespace velunor {
namespace {

struct HostCase {
    const char* typed;
    const char* listed;
    bool listable;
};

// Printed for a failing case instead of its raw bytes.
void PrintTo(const HostCase& c, std::ostream* os) { *os << "\"" << c.typed << "\" listed as \"" << c.listed << "\"" << (c.listable ? "" : " (not listable)"); }

class ListingHostTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(ListingHostTest, TakesIpv6LiteralsAndRefusesWhatCannotNameAHost) {
    const HostCase c = GetParam();
    EXPECT_EQ(ListingHostName(c.typed), c.listed);
    EXPECT_EQ(IsListableHost(c.typed), c.listable);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ListingHostTest,
    ::testing::Values(HostCase{"::1", "--1.ipv6-literal.net", true},
                      HostCase{"2001:db8::5", "2001-db8--5.ipv6-literal.net", true},
                      HostCase{"fe80::1%eth0", "fe80--1seth0.ipv6-literal.net", true},
                      HostCase{"fe80::1%4", "fe80--1s4.ipv6-literal.net", true},
                      HostCase{"[::1]", "--1.ipv6-literal.net", true},
                      HostCase{"::ffff:127.0.0.2", "--ffff-127.0.0.2.ipv6-literal.net", true},
                      HostCase{"NAS01", "NAS01", true},
                      HostCase{"127.0.0.2", "127.0.0.2", true},
                      HostCase{"ファイル", "ファイル", true},
                      // Colons that make no address, a zone that could carry a path or
                      // nothing at all, a user smuggled in front of a host.
                      HostCase{"a:b:c", "a:b:c", false},
                      HostCase{"[a:b:c]", "[a:b:c]", false},
                      HostCase{"fe80::1%", "fe80::1%", false},
                      HostCase{"fe80::1%a/b", "fe80::1%a/b", false},
                      HostCase{"user@NAS01", "user@NAS01", false},
                      HostCase{"NAS01;x", "NAS01;x", false},
                      HostCase{"", "", false}),
    [](const auto& info) { return test::CaseName(info.param.typed); });

}  // namespace
}  // namespace velunor
