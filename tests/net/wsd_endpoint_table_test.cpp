// Which answers of a WS-Discovery round are kept, and where metadata may be asked.
#include <gtest/gtest.h>

#include "net/metadata_address.h"
#include "net/wsd_endpoint_table.h"

namespace velunor {
namespace {

TEST(MetadataAddressTest, OnlyPlainHttpToTheAnsweringAddress) {
    const std::string sender = "10.0.0.5";
    const struct {
        const char* xAddr;
        const char* url;  // null: refused
    } cases[] = {
        {"http://10.0.0.5:5357/3a1b", "http://10.0.0.5:5357/3a1b"},
        {"http://10.0.0.5/", "http://10.0.0.5/"},
        {"HTTP://10.0.0.5:5357/x", "http://10.0.0.5:5357/x"},
        {"http://10.0.0.6:5357/x", nullptr},
        {"http://10.0.0.50:5357/x", nullptr},
        {"https://10.0.0.5:5357/x", nullptr},
        {"ftp://10.0.0.5/x", nullptr},
        {"file:///etc/passwd", nullptr},
        {"http://nas.local:5357/x", nullptr},
        {"http://localhost:5357/x", nullptr},
        {"http://[fe80::1]:5357/x", nullptr},
        {"http://user:pw@10.0.0.5:5357/x", nullptr},
        {"http://10.0.0.5@10.0.0.6:5357/x", nullptr},
        {"10.0.0.5:5357/x", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        std::string url;
        EXPECT_EQ(MetadataUrlFor(c.xAddr, sender, url), c.url != nullptr) << c.xAddr;
        if (c.url) {
            EXPECT_EQ(url, c.url) << c.xAddr;
        }
    }
}

WsdMatch Match(const std::string& endpoint, std::vector<std::string> xAddrs) {
    return {endpoint, {"wsdp:Device", "pub:Computer"}, std::move(xAddrs)};
}

TEST(WsdEndpointTableTest, KeepsFewEndpointsAndAddressesAtTheSender) {
    WsdEndpointTable table(3, 2, 2);
    // An endpoint without addresses is resolved once, however often it answers.
    EXPECT_EQ(table.Take({Match("urn:a", {})}, "10.0.0.5", true), std::vector<std::string>{"urn:a"});
    EXPECT_TRUE(table.Take({Match("urn:a", {})}, "10.0.0.5", true).empty());
    EXPECT_TRUE(table.AwaitingResolves());
    // The answer to that Resolve gives it addresses: only those at the sender, at most two.
    table.Take({Match("urn:a", {"http://10.0.0.9/x", "http://10.0.0.5/1", "http://10.0.0.5/2", "http://10.0.0.5/3"})},
               "10.0.0.5", false);
    EXPECT_FALSE(table.AwaitingResolves());
    // A later answer cannot move an endpoint that has its addresses.
    table.Take({Match("urn:a", {"http://10.0.0.7/evil"})}, "10.0.0.7", true);
    // Addresses only at another host: kept as an endpoint, never asked, never resolved.
    EXPECT_TRUE(table.Take({Match("urn:b", {"http://10.0.0.9/x"})}, "10.0.0.6", true).empty());
    // No new endpoints once the probe window is over, nor beyond two from one
    // address, nor beyond three in all.
    table.Take({Match("urn:late", {"http://10.0.0.5/l"})}, "10.0.0.5", false);
    table.Take({Match("urn:a2", {"http://10.0.0.5/a2"}), Match("urn:a3", {"http://10.0.0.5/a3"})}, "10.0.0.5", true);
    table.Take({Match("urn:c", {"http://10.0.0.8/c"}), Match("urn:d", {"http://10.0.0.8/d"})}, "10.0.0.8", true);

    const auto& endpoints = table.Endpoints();
    ASSERT_EQ(endpoints.size(), 3u);
    EXPECT_EQ(endpoints[0].address, "urn:a");
    EXPECT_EQ(endpoints[0].sender, "10.0.0.5");
    EXPECT_EQ(endpoints[0].metadataUrls, (std::vector<std::string>{"http://10.0.0.5/1", "http://10.0.0.5/2"}));
    EXPECT_EQ(endpoints[1].address, "urn:b");
    EXPECT_TRUE(endpoints[1].metadataUrls.empty());
    EXPECT_EQ(endpoints[2].address, "urn:a2");
    EXPECT_EQ(WsdEndpointTable(10, 2, 2).Take({Match("urn:x", {}), Match("urn:y", {}), Match("urn:z", {})},
                                              "10.0.0.5", true),
              (std::vector<std::string>{"urn:x", "urn:y"}));
}

}  // namespace
}  // namespace velunor
