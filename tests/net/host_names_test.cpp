#include "net/host_names.h"
#include "net/host_text.h"

#include <gtest/gtest.h>

#include "fixture/case_name.h"
#include "offline_thread.h"

namespace velunor {
namespace {

struct HostCase {
    const char* host;
    const char* expected;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << '"' << c.host << '"'; }

TEST(ToIpv6LiteralName, ReplacesColonsAndZoneSeparatorAndAppendsDomain) {
    const HostCase cases[] = {
        {"", ""},
        {"fe80::1%4", "fe80--1s4.ipv6-literal.net"},
        {"::1", "--1.ipv6-literal.net"},
        {"2001:db8::10", "2001-db8--10.ipv6-literal.net"},
        {"fe80::1%lo", "fe80--1slo.ipv6-literal.net"},
        {"nas01", "nas01.ipv6-literal.net"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToIpv6LiteralName(c.host), c.expected) << "host \"" << c.host << '"';
    }
}

TEST(IsSameHost, OnlyIdenticalTextsAreOneHost) {
    struct Pair {
        const char* a;
        const char* b;
        bool same;
    };
    const Pair cases[] = {
        {"nas01", "nas01", true},
        {"nas01", "NAS01", false},
        {"nas01", "nas01 ", false},
        {"::1", "0::1", false},  // same address, but never resolved
        {"127.0.0.2", "localhost", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSameHost(c.a, c.b), c.same) << c.a << " / " << c.b;
    }
}

class OfflineHostCase : public ::testing::TestWithParam<HostCase> {
protected:
    void Offline(const std::function<void()>& body) {
        if (!test::RunOffline(body)) GTEST_SKIP() << "cannot create a network namespace";
    }
};

using NumericAddress = OfflineHostCase;

TEST_P(NumericAddress, IsTheResolversIpv6PrintOrEmpty) {
    Offline([] { EXPECT_EQ(GetNumericAddress(GetParam().host), GetParam().expected); });
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, NumericAddress,
    ::testing::Values(HostCase{"::1", "::1"},
                      HostCase{"0:0:0:0:0:0:0:1", "::1"},
                      HostCase{"FE80::1", "fe80::1"},
                      HostCase{"::ffff:127.0.0.1", "::ffff:127.0.0.1"},
                      HostCase{"::ffff:7f00:1", "::ffff:127.0.0.1"},
                      // A fresh namespace has only the loopback interface, number 1.
                      HostCase{"fe80::1%1", "fe80::1%lo"},
                      HostCase{"fe80::1%lo", "fe80::1%lo"},
                      HostCase{"fe80::1%nosuchif", ""},
                      // Only IPv6 answers are asked for.
                      HostCase{"192.168.0.10", ""},
                      HostCase{"127.0.0.1", ""},
                      HostCase{"nas01", ""},
                      HostCase{"", ""}),
    [](const auto& info) { return test::CaseName(info.param.host); });

using UncHost = OfflineHostCase;

TEST_P(UncHost, ConvertsOnlyTheResolversOwnPrint) {
    Offline([] { EXPECT_EQ(UncHostName(GetParam().host), GetParam().expected); });
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, UncHost,
    ::testing::Values(HostCase{"::1", "--1.ipv6-literal.net"},
                      HostCase{"2001:db8::10", "2001-db8--10.ipv6-literal.net"},
                      HostCase{"fe80::1%lo", "fe80--1slo.ipv6-literal.net"},
                      HostCase{"fe80::1%4", "fe80--1s4.ipv6-literal.net"},
                      HostCase{"::ffff:127.0.0.1", "--ffff-127.0.0.1.ipv6-literal.net"},
                      // Same addresses, typed differently from the resolver's print.
                      HostCase{"FE80::1", "FE80::1"},
                      HostCase{"2001:0db8::10", "2001:0db8::10"},
                      HostCase{"0:0:0:0:0:0:0:1", "0:0:0:0:0:0:0:1"},
                      HostCase{"::ffff:7f00:1", "::ffff:7f00:1"},
                      HostCase{"fe80::1%1", "fe80::1%1"},
                      HostCase{"::1 ", "::1 "},
                      HostCase{"192.168.0.10", "192.168.0.10"},
                      HostCase{"nas01", "nas01"}),
    [](const auto& info) { return test::CaseName(info.param.host); });

struct HostPair {
    const char* a;
    const char* b;
    bool same;
};

void PrintTo(const HostPair& c, std::ostream* os) { *os << '"' << c.a << "\" / \"" << c.b << '"'; }

class SameHostForAJob : public ::testing::TestWithParam<HostPair> {};

// Resolved offline: numeric forms and the hosts file answer without a network.
TEST_P(SameHostForAJob, RefusesTextsThatShareAnAddress) {
    bool same = !GetParam().same;
    if (!test::RunOffline([&] { same = NameTheSameHost(GetParam().a, GetParam().b); }))
        GTEST_SKIP() << "cannot create a network namespace";
    EXPECT_EQ(same, GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, SameHostForAJob,
    ::testing::Values(HostPair{"nas01", "nas01", true},
                      // Numeric forms of 127.0.0.20 that the resolver, and with it the SMB client, accepts.
                      HostPair{"127.0.0.20", "2130706452", true},
                      HostPair{"127.0.0.20", "0x7f000014", true},
                      HostPair{"0x7f000014", "2130706452", true},
                      HostPair{"127.0.0.20", "127.20", true},
                      HostPair{"127.0.0.20", "127.0.0.024", true},
                      HostPair{"127.0.0.20", "::ffff:127.0.0.20", true},
                      HostPair{"::1", "0:0:0:0:0:0:0:1", true},
                      HostPair{"::1", "0::1", true},
                      // A name from the hosts file and its address.
                      HostPair{"localhost", "127.0.0.1", true},
                      HostPair{"127.0.0.20", "127.0.0.21", false},
                      HostPair{"127.0.0.20", "2130706453", false},
                      HostPair{"::1", "127.0.0.1", false},
                      // Names that do not resolve are compared as texts only.
                      HostPair{"nas01", "NAS01", false},
                      HostPair{"nas01.invalid", "nas02.invalid", false},
                      HostPair{"", "", true},
                      HostPair{"", "127.0.0.1", false}),
    [](const auto& info) { return test::CaseName(info.param.a, info.param.b); });

TEST(ResolveHostAddresses, GivesMappedAddressesAsIpv4) {
    std::vector<std::string> mapped, plain, none;
    if (!test::RunOffline([&] {
            mapped = ResolveHostAddresses("::ffff:7f00:14");
            plain = ResolveHostAddresses("0x7f000014");
            none = ResolveHostAddresses("nas01.invalid");
        }))
        GTEST_SKIP() << "cannot create a network namespace";
    EXPECT_EQ(mapped, std::vector<std::string>{"127.0.0.20"});
    EXPECT_EQ(plain, std::vector<std::string>{"127.0.0.20"});
    EXPECT_TRUE(none.empty());
}

// A host name that resolves to an IPv6 address is still written as the name.
TEST(UncHostName, KeepsANameThatResolvesToIpv6) {
    std::string name;
    std::string uncName;
    const bool ran = test::RunOffline([&] {
        for (const char* candidate : {"localhost", "ip6-localhost", "ip6-loopback"}) {
            if (GetNumericAddress(candidate).empty()) continue;
            name = candidate;
            uncName = UncHostName(candidate);
            return;
        }
    });
    if (!ran) GTEST_SKIP() << "cannot create a network namespace";
    if (name.empty()) GTEST_SKIP() << "no local name resolves to an IPv6 address here";
    EXPECT_EQ(uncName, name);
}

// The resolver reads up to the first NUL; the whole text must not be taken for "::1".
TEST(UncHostName, TextHoldingNulIsNotTakenForTheAddressBeforeIt) {
    const std::string host("::1\0x", 5);
    std::string numeric = "unset";
    std::string uncName;
    const bool ran = test::RunOffline([&] {
        numeric = GetNumericAddress(host);
        uncName = UncHostName(host);
    });
    if (!ran) GTEST_SKIP() << "cannot create a network namespace";
    EXPECT_EQ(numeric, "");
    EXPECT_EQ(uncName, host);
}

}  // namespace
}  // namespace velunor
