// The discovery loop over browse sources that a test scripts: what real hosts
// cannot be made to do on demand (names with "\\", a container that fails).
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "net/host_discovery.h"
#include "platform/netbios_browse.h"

namespace velunor {
namespace {

class ScriptedSource : public BrowseProvider {
public:
    // Containers in order, each with its hosts; a container missing from `hosts`
    // cannot be opened and yields nothing.
    ScriptedSource(std::vector<std::string> containers, std::map<std::string, std::vector<std::string>> hosts)
        : containers_(std::move(containers)), hosts_(std::move(hosts)) {}
    std::vector<std::string> EnumerateContainers() override { return containers_; }
    void EnumerateHosts(const std::string& container,
                        const std::function<void(const std::string&)>& onHost) override {
        auto found = hosts_.find(container);
        if (found == hosts_.end()) return;
        for (const auto& host : found->second) onHost(host);
    }

private:
    std::vector<std::string> containers_;
    std::map<std::string, std::vector<std::string>> hosts_;
};

// Records each message with the name its index pointed at when it was posted.
class RecordingWindow : public platform::MessageTarget {
public:
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        EXPECT_EQ(lParam, 0);
        if (message == platform::WM_HOST_FOUND) {
            log.push_back("FOUND " + std::to_string(wParam) + " " + GetDiscoveredHost(wParam));
        } else if (message == platform::WM_HOST_DISCOVERY_DONE) {
            EXPECT_EQ(wParam, 0u);
            log.push_back("DONE");
        } else {
            log.push_back("OTHER");
        }
    }
    std::vector<std::string> log;
};

struct DiscoveryCase {
    const char* what;
    std::vector<ScriptedSource> sources;
    std::vector<std::string> expected;
};

TEST(HostDiscoveryTest, AnnouncesEveryHostThenOneDoneMessage) {
    const DiscoveryCase cases[] = {
        {"no containers at all", {ScriptedSource({}, {}), ScriptedSource({}, {})}, {"DONE"}},
        {"leading backslashes dropped, other names unchanged",
         {ScriptedSource({"WORKGROUP"}, {{"WORKGROUP", {"\\\\NAS01", "FS02", "\\NAS03", "a\\\\b"}}})},
         {"FOUND 0 NAS01", "FOUND 1 FS02", "FOUND 2 \\NAS03", "FOUND 3 a\\\\b", "DONE"}},
        {"a host in two containers is announced twice",
         {ScriptedSource({"A", "B"}, {{"A", {"NAS01"}}, {"B", {"NAS01"}}})},
         {"FOUND 0 NAS01", "FOUND 1 NAS01", "DONE"}},
        {"a container that cannot be opened is passed over",
         {ScriptedSource({"BROKEN", "OK"}, {{"OK", {"FS02"}}})},
         {"FOUND 0 FS02", "DONE"}},
        {"what does not print never reaches the list; a name of nothing else is passed over",
         {ScriptedSource({"WG"}, {{"WG", {"NAS\n01\x1B[31m", "\x1B\x07", "\\\\FS\xE2\x80\xAE" "02"}}})},
         {"FOUND 0 NAS01[31m", "FOUND 1 FS02", "DONE"}},
        {"sources in order, the same workgroup in both kept apart",
         {ScriptedSource({"WG"}, {{"WG", {"WSDHOST"}}}), ScriptedSource({"WG"}, {{"WG", {"NBHOST"}}})},
         {"FOUND 0 WSDHOST", "FOUND 1 NBHOST", "DONE"}},
    };
    for (const DiscoveryCase& c : cases) {
        // A previous discovery's names are gone once a new one starts.
        AddDiscoveredHost("STALE");
        std::vector<ScriptedSource> sources = c.sources;
        std::vector<BrowseProvider*> providers;
        for (auto& source : sources) providers.push_back(&source);
        RecordingWindow window;
        EXPECT_EQ(HostDiscoveryThread(window, providers), 0) << c.what;
        EXPECT_EQ(window.log, c.expected) << c.what;
    }
}

TEST(HostDiscoveryTest, ReadingPastTheEndGivesAnEmptyName) {
    ClearDiscoveredHosts();
    EXPECT_EQ(AddDiscoveredHost("NAS01"), 0u);
    EXPECT_EQ(GetDiscoveredHost(0), "NAS01");
    EXPECT_EQ(GetDiscoveredHost(1), "");
}

TEST(NetbiosWorkgroupUrlTest, EncodesEverythingButPlainCharacters) {
    EXPECT_EQ(platform::NetbiosWorkgroupUrl("WORKGROUP"), "smb://WORKGROUP/");
    EXPECT_EQ(platform::NetbiosWorkgroupUrl("MY GROUP/%"), "smb://MY%20GROUP%2F%25/");
    EXPECT_EQ(platform::NetbiosWorkgroupUrl("a-b.c_d~"), "smb://a-b.c_d~/");
}

}  // namespace
}  // namespace velunor
