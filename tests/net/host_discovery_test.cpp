// The discovery loop over browse sources that a test scripts: what real hosts
// cannot be made to do on demand (names with "\\", a container that fails).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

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

// Records each message, a found host with the name posted with it, taken as the
// message arrives.
class RecordingWindow : public platform::MessageTarget {
public:
    explicit RecordingWindow(FoundHosts& found) : found_(found) {}
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        EXPECT_EQ(lParam, 0);
        if (message == platform::WM_HOST_FOUND) {
            log.push_back("FOUND " + std::to_string(wParam) + " " + found_.Take().value_or("(none)"));
        } else if (message == platform::WM_HOST_DISCOVERY_DONE) {
            EXPECT_EQ(wParam, 0u);
            log.push_back("DONE");
        } else {
            log.push_back("OTHER");
        }
    }
    std::vector<std::string> log;

private:
    FoundHosts& found_;
};

// Records the messages only; the names are taken afterwards, as a window that is busy
// elsewhere reads its messages late.
class LateReadingWindow : public platform::MessageTarget {
public:
    void post(uint32_t message, uintptr_t wParam, intptr_t) override {
        std::lock_guard lock(mutex_);
        messages_.push_back({message, wParam});
    }
    std::vector<std::string> ReadAll() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> log;
        for (const auto& [message, wParam] : messages_) {
            if (message == platform::WM_HOST_FOUND)
                log.push_back("FOUND " + std::to_string(wParam) + " " + found.Take().value_or("(none)"));
            else
                log.push_back(message == platform::WM_HOST_DISCOVERY_DONE ? "DONE" : "OTHER");
        }
        return log;
    }
    FoundHosts found;

private:
    std::mutex mutex_;
    std::vector<std::pair<uint32_t, uintptr_t>> messages_;
};

// A source of one container whose hosts are NAS01, then whatever `between` does, then NAS03.
class InterruptedSource : public BrowseProvider {
public:
    explicit InterruptedSource(std::function<void()> between) : between_(std::move(between)) {}
    std::vector<std::string> EnumerateContainers() override { return {"WG"}; }
    void EnumerateHosts(const std::string&, const std::function<void(const std::string&)>& onHost) override {
        onHost("NAS01");
        between_();
        onHost("NAS03");
    }

private:
    std::function<void()> between_;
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
    // One queue serves every discovery, as the main window's does: nothing of a
    // previous discovery is left for the next one.
    FoundHosts found;
    for (const DiscoveryCase& c : cases) {
        std::vector<ScriptedSource> sources = c.sources;
        std::vector<BrowseProvider*> providers;
        for (auto& source : sources) providers.push_back(&source);
        RecordingWindow window(found);
        EXPECT_EQ(HostDiscoveryThread(window, found, providers), 0) << c.what;
        EXPECT_EQ(window.log, c.expected) << c.what;
    }
}

TEST(HostDiscoveryTest, TakingPastTheLastNameGivesNone) {
    FoundHosts found;
    LateReadingWindow window;
    found.Post(window, platform::WM_HOST_FOUND, 0, 0, "NAS01");
    EXPECT_EQ(found.Take(), std::optional<std::string>("NAS01"));
    EXPECT_EQ(found.Take(), std::nullopt);
}

// A discovery that starts and ends while another runs, both read only once both have
// ended: each window gets its own hosts, numbered from 0, none of the other's.
TEST(HostDiscoveryTest, TwoDiscoveriesAtOnceKeepTheirHostsApart) {
    LateReadingWindow first;
    LateReadingWindow second;
    ScriptedSource other({"OTHERGROUP"}, {{"OTHERGROUP", {"FS02", "FS04"}}});
    InterruptedSource source([&] {
        const std::vector<BrowseProvider*> providers{&other};
        EXPECT_EQ(HostDiscoveryThread(second, second.found, providers), 0);
    });
    const std::vector<BrowseProvider*> providers{&source};
    EXPECT_EQ(HostDiscoveryThread(first, first.found, providers), 0);

    EXPECT_EQ(first.ReadAll(), (std::vector<std::string>{"FOUND 0 NAS01", "FOUND 1 NAS03", "DONE"}));
    EXPECT_EQ(second.ReadAll(), (std::vector<std::string>{"FOUND 0 FS02", "FOUND 1 FS04", "DONE"}));
}

TEST(NetbiosWorkgroupUrlTest, EncodesEverythingButPlainCharacters) {
    EXPECT_EQ(platform::NetbiosWorkgroupUrl("WORKGROUP"), "smb://WORKGROUP/");
    EXPECT_EQ(platform::NetbiosWorkgroupUrl("MY GROUP/%"), "smb://MY%20GROUP%2F%25/");
    EXPECT_EQ(platform::NetbiosWorkgroupUrl("a-b.c_d~"), "smb://a-b.c_d~/");
}

}  // namespace
}  // namespace velunor
