#include "net/host_text.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture/case_name.h"

namespace velunor {
namespace {

// What each form says about one text, and the overall verdict.
struct HostTextCase {
    std::string text;
    bool ipv4;
    bool ipv6;
    bool netBios;
    bool dns;
    bool valid;
};

void PrintTo(const HostTextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

std::string Repeat(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

const std::string kEmoji = "\U0001F600";  // two UTF-16 code units

class HostText : public ::testing::TestWithParam<HostTextCase> {};

TEST_P(HostText, EachFormAndTheVerdict) {
    const HostTextCase& c = GetParam();
    EXPECT_EQ(IsIpv4Form(c.text), c.ipv4) << "IPv4 form";
    EXPECT_EQ(IsIpv6Form(c.text), c.ipv6) << "IPv6 form";
    EXPECT_EQ(IsNetBiosName(c.text), c.netBios) << "NetBIOS name";
    EXPECT_EQ(IsDnsHostName(c.text), c.dns) << "DNS host name";
    EXPECT_EQ(IsValidHostString(c.text), c.valid) << "verdict";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HostText,
    ::testing::Values(
        //            text                         ipv4   ipv6   netbios dns    valid
        // Dotted addresses.
        HostTextCase{"192.168.1.10",              true,  false, true,  true,  true},
        HostTextCase{"192.168.1.300",             false, false, true,  true,  true},
        HostTextCase{"-1.2.3.4",                  false, false, true,  false, true},
        HostTextCase{" 1.2.3.+4",                 true,  false, true,  false, true},
        HostTextCase{"1.2.3.4.999",               true,  false, true,  true,  true},
        HostTextCase{"1.2.3.04",                  true,  false, true,  true,  true},
        HostTextCase{"999999999.1.1.1",           false, false, true,  true,  true},
        HostTextCase{"1.2.3.256",                 false, false, true,  true,  true},
        // Parts without digits read as 0.
        HostTextCase{"a.b.c.d",                   true,  false, true,  true,  true},
        HostTextCase{"1.2.3.4567890123",          false, false, false, true,  true},
        HostTextCase{"1.2.3",                     false, false, true,  true,  true},
        // Seven to fifteen characters without any full stop are no dotted address.
        HostTextCase{"1234567",                   false, false, true,  true,  true},
        HostTextCase{"fileserver01",              false, false, true,  true,  true},
        // Texts with colons.
        HostTextCase{"fe80::1",                   false, true,  false, false, true},
        HostTextCase{"::",                        false, true,  false, false, true},
        HostTextCase{"C:\\data",                  false, false, false, false, false},
        HostTextCase{":",                         false, false, false, false, false},
        HostTextCase{"2001:0db8:0000:0000:0000:0000:0000:0001", false, true, false, false, true},
        HostTextCase{"2001:0db8:0000:0000:0000:0000:0000:00010", false, false, false, false, false},
        // Reserved words are refused by the NetBIOS form in any letter case.
        HostTextCase{"NT AUTHORITY",              false, false, false, false, false},
        HostTextCase{"server",                    false, false, false, true,  true},
        HostTextCase{"Creator Owner",             false, false, false, false, false},
        HostTextCase{"\u017Fystem",                false, false, false, true,  true},
        HostTextCase{"SYSTEM2",                   false, false, true,  true,  true},
        // Lengths and forbidden characters.
        HostTextCase{"file_server_0001",          false, false, false, false, false},
        HostTextCase{"file_server",               false, false, true,  false, true},
        HostTextCase{"a",                         false, false, true,  false, true},
        HostTextCase{"nas\"01",                   false, false, true,  true,  true},
        HostTextCase{"nas'01",                    false, false, false, false, false},
        HostTextCase{"nas01*",                    false, false, false, true,  true},
        HostTextCase{"fileserver.corp.example.",  false, false, false, false, false},
        HostTextCase{"fileserver.corp.example",   false, false, false, true,  true},
        HostTextCase{"fileserver-01-",            false, false, true,  false, true},
        HostTextCase{"fileserver-0001-",          false, false, false, false, false},
        HostTextCase{".nas01",                    false, false, false, false, false},
        HostTextCase{"-nas01",                    false, false, true,  false, true},
        HostTextCase{Repeat("a", 255),            false, false, false, true,  true},
        HostTextCase{Repeat("a", 256),            false, false, false, false, false},
        // Names carrying the old gateway and terminal-access suffixes stay accepted.
        HostTextCase{"branch-office-gateway",     false, false, false, true,  true},
        HostTextCase{"core-router-01-gw",         false, false, false, true,  true},
        HostTextCase{"-gw",                       false, false, true,  false, true},
        // Lengths count UTF-16 code units; letters of any script are letters.
        HostTextCase{"ファイルサーバー",            false, false, true,  true,  true},
        HostTextCase{Repeat(kEmoji, 7) + "a",     false, false, true,  false, true},
        HostTextCase{Repeat(kEmoji, 8),           false, false, false, false, false}),
    [](const auto& info) { return test::CaseName(info.param.text); });

}  // namespace
}  // namespace velunor
