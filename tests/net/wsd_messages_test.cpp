// Reading the WS-Discovery answers and host metadata that real hosts send.
#include <gtest/gtest.h>

#include "net/http_post.h"
#include "net/wsd_messages.h"
#include "net/xml_text.h"

namespace velunor {
namespace {

std::string Matches(const std::string& action, const std::string& relatesTo, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\">"
           "<soap:Header><wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/" + action +
           "</wsa:Action><wsa:RelatesTo>" + relatesTo + "</wsa:RelatesTo></soap:Header>"
           "<soap:Body>" + body + "</soap:Body></soap:Envelope>";
}

const std::string kId = "urn:uuid:11111111-2222-4333-8444-555555555555";

TEST(WsdMessagesTest, ProbeMatchesAreReadOnlyForOurProbe) {
    const std::string body =
        "<wsd:ProbeMatches><wsd:ProbeMatch>"
        "<wsa:EndpointReference><wsa:Address>urn:uuid:aaaa</wsa:Address></wsa:EndpointReference>"
        "<wsd:Types>wsdp:Device pub:Computer</wsd:Types>"
        "<wsd:XAddrs>http://10.0.0.5:5357/aaaa http://[fe80::1]:5357/aaaa</wsd:XAddrs>"
        "</wsd:ProbeMatch><wsd:ProbeMatch>"
        "<wsa:EndpointReference><wsa:Address>urn:uuid:bbbb</wsa:Address></wsa:EndpointReference>"
        "<wsd:Types>wsdp:Device pub:Computer</wsd:Types>"
        "</wsd:ProbeMatch></wsd:ProbeMatches>";

    const auto matches = ParseWsdProbeMatches(Matches("ProbeMatches", kId, body), kId);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].endpointAddress, "urn:uuid:aaaa");
    EXPECT_EQ(matches[0].xAddrs, (std::vector<std::string>{"http://10.0.0.5:5357/aaaa", "http://[fe80::1]:5357/aaaa"}));
    EXPECT_EQ(matches[1].endpointAddress, "urn:uuid:bbbb");
    EXPECT_TRUE(matches[1].xAddrs.empty());  // needs a Resolve

    // An answer to someone else's Probe, or another kind of message, is not ours.
    EXPECT_TRUE(ParseWsdProbeMatches(Matches("ProbeMatches", "urn:uuid:other", body), kId).empty());
    EXPECT_TRUE(ParseWsdProbeMatches(Matches("Hello", kId, body), kId).empty());
    EXPECT_TRUE(ParseWsdResolveMatches(Matches("ProbeMatches", kId, body), kId).empty());
}

TEST(WsdMessagesTest, ResolveMatchGivesTheAddress) {
    const std::string body =
        "<wsd:ResolveMatches><wsd:ResolveMatch>"
        "<wsa:EndpointReference><wsa:Address>urn:uuid:bbbb</wsa:Address></wsa:EndpointReference>"
        "<wsd:XAddrs>http://10.0.0.6:5357/bbbb</wsd:XAddrs>"
        "</wsd:ResolveMatch></wsd:ResolveMatches>";
    const auto matches = ParseWsdResolveMatches(Matches("ResolveMatches", kId, body), kId);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].xAddrs, std::vector<std::string>{"http://10.0.0.6:5357/bbbb"});
}

TEST(WsdMessagesTest, OnlyComputersAreAskedForMetadata) {
    const struct {
        std::vector<std::string> types;
        bool computer;
    } cases[] = {{{"wsdp:Device", "pub:Computer"}, true},
                 {{"wsdp:Device", "x:Computer"}, true},
                 {{}, true},
                 {{"wsdp:Device", "wprt:PrintDeviceType"}, false},
                 {{"pub:ComputerX"}, false}};
    for (const auto& c : cases) {
        WsdMatch match{"urn:uuid:x", c.types, {}};
        EXPECT_EQ(WsdMatchMayBeComputer(match), c.computer) << ::testing::PrintToString(c.types);
    }
}

TEST(WsdMessagesTest, ComputerNamesItsWorkgroupOrDomain) {
    const struct {
        const char* computer;
        bool ok;
        const char* name;
        const char* container;
    } cases[] = {{"NAS01/Workgroup:WORKGROUP", true, "NAS01", "WORKGROUP"},
                 {"FS02/Domain:CORP", true, "FS02", "CORP"},
                 {"PC9/NotJoined", true, "PC9", "NotJoined"},
                 {"  NAS&amp;1/Workgroup:A&lt;B ", true, "NAS&1", "A<B"},
                 {"/Workgroup:WORKGROUP", false, "", "WORKGROUP"},
                 {"", false, "", ""}};
    for (const auto& c : cases) {
        const std::string metadata =
            "<wsx:Metadata><wsx:MetadataSection><pub:Computer xmlns:pub=\"http://schemas.microsoft.com/windows/pub/2005/07\">" +
            std::string(c.computer) + "</pub:Computer></wsx:MetadataSection></wsx:Metadata>";
        WsdComputer computer;
        EXPECT_EQ(ParseWsdComputer(metadata, computer), c.ok) << c.computer;
        if (c.ok) {
            EXPECT_EQ(computer.name, c.name);
            EXPECT_EQ(computer.container, c.container);
        }
    }
    WsdComputer none;
    EXPECT_FALSE(ParseWsdComputer("<wsdp:ThisDevice><wsdp:FriendlyName>x</wsdp:FriendlyName></wsdp:ThisDevice>", none));
}

TEST(WsdMessagesTest, ProbeCarriesItsIdAndAsksForDevices) {
    const std::string id = NewWsdMessageId();
    EXPECT_EQ(id.rfind("urn:uuid:", 0), 0u);
    EXPECT_NE(id, NewWsdMessageId());
    const std::string probe = BuildWsdProbe(id);
    EXPECT_EQ(XmlElementText(probe, "MessageID"), id);
    EXPECT_EQ(XmlElementText(probe, "Types"), "wsdp:Device");
    EXPECT_EQ(XmlElementText(BuildWsdResolve(id, "urn:uuid:a&b"), "Address"), "urn:uuid:a&b");
    EXPECT_EQ(XmlElementText(BuildWsdMetadataGet(id, "urn:uuid:bbbb"), "To"), "urn:uuid:bbbb");
}

TEST(XmlTextTest, DecodesReferencesAndKeepsBrokenOnes) {
    EXPECT_EQ(XmlDecodeText("a&amp;b&lt;&gt;&quot;&apos;&#65;&#x3042;"), "a&b<>\"'A\xE3\x81\x82");
    EXPECT_EQ(XmlDecodeText("&bogus; &#xZZ; & &#0;"), "&bogus; &#xZZ; & &#0;");
    EXPECT_EQ(XmlElementContents("<a/><x:a>1</x:a><b><a>2</a></b>", "a"), (std::vector<std::string>{"", "1", "2"}));
    EXPECT_TRUE(XmlElementContents("<a>unclosed", "a").empty());
}

TEST(HttpPostTest, UrlsAndChunkedBodies) {
    HttpUrl url;
    ASSERT_TRUE(ParseHttpUrl("http://10.0.0.5:5357/abc", url));
    EXPECT_EQ(url.host, "10.0.0.5");
    EXPECT_EQ(url.port, "5357");
    EXPECT_EQ(url.path, "/abc");
    ASSERT_TRUE(ParseHttpUrl("http://[fe80::1]/", url));
    EXPECT_EQ(url.host, "fe80::1");
    EXPECT_EQ(url.port, "80");
    for (const char* bad : {"https://a/", "http://", "http://[fe80::1/x", "http://a:/", "http://a:12x/", "soap.udp://a"}) {
        EXPECT_FALSE(ParseHttpUrl(bad, url)) << bad;
    }
    std::string body;
    EXPECT_TRUE(DecodeChunkedBody("4\r\nWiki\r\n6\r\npedia \r\n0\r\n\r\n", body));
    EXPECT_EQ(body, "Wikipedia ");
    EXPECT_FALSE(DecodeChunkedBody("ff\r\nshort\r\n", body));
    EXPECT_FALSE(DecodeChunkedBody("4\r\nWiki", body));
}

}  // namespace
}  // namespace velunor
