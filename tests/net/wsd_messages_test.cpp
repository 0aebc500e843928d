// Reading the WS-Discovery answers and host metadata that real hosts send.
#include <gtest/gtest.h>

#include "net/wsd_messages.h"
#include "net/xml_document.h"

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
            "<wsx:Metadata xmlns:wsx=\"http://schemas.xmlsoap.org/ws/2004/09/mex\"><wsx:MetadataSection><pub:Computer xmlns:pub=\"http://schemas.microsoft.com/windows/pub/2005/07\">" +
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

// The text at a path of (namespace, local name) steps below the root.
std::string TextAt(const std::string& xml, const std::vector<std::pair<std::string, std::string>>& path) {
    XmlDocument document;
    if (!document.Parse(xml)) return "(not parsed)";
    std::size_t at = document.Root();
    for (const auto& [ns, local] : path) at = document.Child(at, ns, local);
    return document.Text(at);
}

const std::string kSoap = "http://www.w3.org/2003/05/soap-envelope";
const std::string kWsa = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
const std::string kWsd = "http://schemas.xmlsoap.org/ws/2005/04/discovery";

TEST(WsdMessagesTest, ProbeCarriesItsIdAndAsksForDevices) {
    const std::string id = NewWsdMessageId();
    EXPECT_EQ(id.rfind("urn:uuid:", 0), 0u);
    EXPECT_NE(id, NewWsdMessageId());
    const std::string probe = BuildWsdProbe(id);
    EXPECT_EQ(TextAt(probe, {{kSoap, "Header"}, {kWsa, "MessageID"}}), id);
    EXPECT_EQ(TextAt(probe, {{kSoap, "Body"}, {kWsd, "Probe"}, {kWsd, "Types"}}), "wsdp:Device");
    EXPECT_EQ(TextAt(BuildWsdResolve(id, "urn:uuid:a&b"),
                     {{kSoap, "Body"}, {kWsd, "Resolve"}, {kWsa, "EndpointReference"}, {kWsa, "Address"}}),
              "urn:uuid:a&b");
    EXPECT_EQ(TextAt(BuildWsdMetadataGet(id, "urn:uuid:bbbb"), {{kSoap, "Header"}, {kWsa, "To"}}), "urn:uuid:bbbb");
}

TEST(WsdMessagesTest, ElementsAreKnownByNamespaceNotByPrefix) {
    const std::string match =
        "<d:ProbeMatches><d:ProbeMatch><a:EndpointReference><a:Address>urn:uuid:cccc</a:Address>"
        "</a:EndpointReference><d:XAddrs>http://10.0.0.7:5357/c</d:XAddrs></d:ProbeMatch></d:ProbeMatches>";
    const auto envelope = [&](const std::string& discoveryNs, const std::string& inside) {
        return "<s:Envelope xmlns:s=\"" + kSoap + "\" xmlns:a=\"" + kWsa + "\" xmlns:d=\"" + discoveryNs +
               "\"><s:Header><a:Action>" + kWsd + "/ProbeMatches</a:Action><a:RelatesTo>" + kId +
               "</a:RelatesTo></s:Header><s:Body>" + inside + "</s:Body></s:Envelope>";
    };
    const struct {
        const char* what;
        std::string datagram;
        std::vector<std::string> endpoints;
    } cases[] = {
        {"other prefixes, same namespaces", envelope(kWsd, match), {"urn:uuid:cccc"}},
        {"same local names in another namespace", envelope("urn:not-discovery", match), {}},
        {"a match inside a comment", envelope(kWsd, "<!--" + match + "-->"), {}},
        {"a match one level too deep, then one in place",
         envelope(kWsd, "<d:ProbeMatches><d:Other>" + match.substr(16, match.size() - 33) + "</d:Other>" +
                            match.substr(16, match.size() - 33) + "</d:ProbeMatches>"),
         {"urn:uuid:cccc"}},
        {"the address in a CDATA section",
         envelope(kWsd, "<d:ProbeMatches><d:ProbeMatch><a:EndpointReference><a:Address><![CDATA[urn:uuid:<dd>]]>"
                        "</a:Address></a:EndpointReference></d:ProbeMatch></d:ProbeMatches>"),
         {"urn:uuid:<dd>"}},
        {"an unbound prefix", envelope(kWsd, "<x:y/>" + match), {}},
        {"a document type with an entity",
         "<!DOCTYPE s:Envelope [<!ENTITY e \"urn:uuid:eeee\">]>" +
             envelope(kWsd, "<d:ProbeMatches><d:ProbeMatch><a:EndpointReference><a:Address>&e;</a:Address>"
                            "</a:EndpointReference></d:ProbeMatch></d:ProbeMatches>"),
         {}},
        {"an external entity", "<!DOCTYPE s:Envelope SYSTEM \"http://10.0.0.9/x.dtd\">" + envelope(kWsd, match), {}},
        {"unclosed", envelope(kWsd, match).substr(0, 200), {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> endpoints;
        for (const WsdMatch& m : ParseWsdProbeMatches(c.datagram, kId)) endpoints.push_back(m.endpointAddress);
        EXPECT_EQ(endpoints, c.endpoints) << c.what;
    }
}

TEST(XmlDocumentTest, RefusesWhatIsTooDeepOrTooLarge) {
    const auto nested = [](std::size_t depth) {
        std::string xml;
        for (std::size_t i = 0; i < depth; ++i) xml += "<a>";
        for (std::size_t i = 0; i < depth; ++i) xml += "</a>";
        return xml;
    };
    const auto many = [](std::size_t count) {
        std::string xml = "<r>";
        for (std::size_t i = 1; i < count; ++i) xml += "<e/>";
        return xml + "</r>";
    };
    XmlDocument document;
    EXPECT_TRUE(document.Parse(nested(kMaxXmlDepth)));
    EXPECT_FALSE(document.Parse(nested(kMaxXmlDepth + 1)));
    EXPECT_TRUE(document.Parse(many(kMaxXmlElements)));
    EXPECT_FALSE(document.Parse(many(kMaxXmlElements + 1)));
    EXPECT_FALSE(document.Parse("<r>" + std::string(kMaxXmlBytes, ' ') + "</r>"));
    EXPECT_EQ(document.Root(), XmlDocument::npos);
    // Text directly inside, references decoded, split text joined.
    ASSERT_TRUE(document.Parse("<r xmlns:p=\"urn:p\"> a&amp;b<!-- c --><![CDATA[<d>]]>&#x3042; <p:x/></r>"));
    EXPECT_EQ(document.Text(document.Root()), "a&b<d>\xE3\x81\x82");
    std::string ns;
    EXPECT_TRUE(document.LookupPrefix(document.Child(document.Root(), "urn:p", "x"), "p", ns));
    EXPECT_EQ(ns, "urn:p");
    EXPECT_FALSE(document.LookupPrefix(document.Root(), "q", ns));
}

}  // namespace
}  // namespace velunor
