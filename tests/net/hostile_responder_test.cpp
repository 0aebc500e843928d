// velunor-cli --discover against responders that try to stall or steer it, in a
// network of the test's own: the client in the hub, a scripted WS-Discovery
// responder with its HTTP server at 10.231.0.2, and a bystander HTTP server at
// 10.231.0.3 that no answer from 10.231.0.2 may make the client talk to.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

#include "fixture/client_home.h"
#include "net/netns_lab.h"
#include "net/wsd_responder.h"

namespace velunor::test {
namespace {

constexpr const char* kResponder = "10.231.0.2";
constexpr const char* kBystander = "10.231.0.3";
constexpr const char* kNeighbour = "10.231.0.4";
constexpr int kHttpPort = 5357;
// Far beyond the longest discovery: a run that reaches it has hung.
constexpr int kHangMillis = 90000;

std::string Url(const std::string& host, const std::string& path) {
    return "http://" + host + ":" + std::to_string(kHttpPort) + path;
}

std::string Computer(const std::string& name) { return name + "/Workgroup:WORKGROUP"; }

// Answers a Probe (only a Probe) with these datagrams.
WsdResponder::Answer OnProbe(std::function<std::vector<std::string>(const std::string& probeId)> datagrams) {
    return [datagrams](const WsdRequest& request) {
        return request.probe ? datagrams(request.messageId) : std::vector<std::string>{};
    };
}

struct ResponderCase {
    const char* what;
    WsdResponder::Answer answer;
    WsdResponder::Flood flood;
    std::vector<HttpRoute> responderRoutes;  // on 10.231.0.2
    std::vector<HttpRoute> bystanderRoutes;  // on 10.231.0.3
    std::string expectedOutput;              // everything velunor-cli prints
    // An honest host at 10.231.0.4 beside the responder, when there is one.
    WsdResponder::Answer neighbourAnswer = {};
    std::vector<HttpRoute> neighbourRoutes = {};
};

ResponderCase EndlessEndpoints() {
    // Every message the client sends, and every 20 ms besides, brings one more
    // endpoint without an address, which invites one more Resolve.
    auto next = std::make_shared<std::atomic<int>>(0);
    auto fresh = [next](const std::string& probeId) {
        return WsdMatchesDatagram(probeId, {{TestEndpoint(++*next), {}}});
    };
    return {"endless new endpoints without XAddrs",
            [fresh](const WsdRequest& request) { return std::vector<std::string>{fresh(request.probeId)}; },
            fresh, {}, {}, ""};
}

// One ProbeMatches with `endpoints` endpoints of `xAddrs` XAddrs each, all on
// paths of the responder's HTTP server that have no route: it never answers them.
WsdResponder::Answer SilentEndpoints(int endpoints, int xAddrs) {
    return OnProbe([endpoints, xAddrs](const std::string& probeId) {
        std::vector<ScriptedMatch> matches;
        for (int e = 0; e < endpoints; ++e) {
            ScriptedMatch match{TestEndpoint(e), {}};
            for (int x = 0; x < xAddrs; ++x) {
                match.xAddrs.push_back(Url(kResponder, "/silent/" + std::to_string(e * xAddrs + x)));
            }
            matches.push_back(match);
        }
        return std::vector<std::string>{WsdMatchesDatagram(probeId, matches)};
    });
}

ResponderCase SilentHttpServer() {
    return {"300 XAddrs on an HTTP server that never answers", SilentEndpoints(30, 10), {}, {}, {}, ""};
}

ResponderCase ForeignXAddrs() {
    return {"XAddrs naming another host than the one that answered",
            OnProbe([](const std::string& probeId) {
                return std::vector<std::string>{WsdMatchesDatagram(
                    probeId, {{TestEndpoint(1), {Url(kBystander, "/other")}},
                              {TestEndpoint(2), {"https://" + std::string(kResponder) + ":5357/tls",
                                                 "http://localhost:5357/name", Url(kResponder, "/own")}}})};
            }),
            {},
            {{"/own", HttpBehaviour::Metadata, WsdMetadataBody(Computer("HONEST"))},
             {"/name", HttpBehaviour::Metadata, WsdMetadataBody(Computer("BYNAME"))}},
            {{"/other", HttpBehaviour::Metadata, WsdMetadataBody(Computer("BYSTANDER"))}},
            "HONEST\n"};
}

ResponderCase ResolvedToAnotherHost() {
    // The address comes only in the answer to the Resolve, and names the bystander first.
    return {"a Resolve answered with XAddrs of another host and of its own",
            [](const WsdRequest& request) {
                if (request.probe) {
                    return std::vector<std::string>{WsdMatchesDatagram(request.messageId, {{TestEndpoint(7), {}}})};
                }
                if (request.endpoint != TestEndpoint(7)) return std::vector<std::string>{};
                return std::vector<std::string>{WsdMatchesDatagram(
                    request.messageId,
                    {{TestEndpoint(7), {Url(kBystander, "/other"), Url(kResponder, "/resolved")}}}, true)};
            },
            {},
            {{"/resolved", HttpBehaviour::Metadata, WsdMetadataBody(Computer("RESOLVED"))}},
            {{"/other", HttpBehaviour::Metadata, WsdMetadataBody(Computer("BYSTANDER"))}},
            "RESOLVED\n"};
}

ResponderCase CrowdingOutANeighbour() {
    // 64 endpoints at once, each with XAddrs on a server that never answers,
    // ahead of a neighbour that takes its time to answer, as hosts may.
    ResponderCase c{"a flood of silent endpoints from one host ahead of a neighbour's answer",
                    SilentEndpoints(64, 4), {}, {}, {}, "NEIGHBOUR\n"};
    c.neighbourAnswer = [](const WsdRequest& request) {
        if (!request.probe) return std::vector<std::string>{};
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return std::vector<std::string>{
            WsdMatchesDatagram(request.messageId, {{TestEndpoint(100), {Url(kNeighbour, "/neighbour")}}})};
    };
    c.neighbourRoutes = {{"/neighbour", HttpBehaviour::Metadata, WsdMetadataBody(Computer("NEIGHBOUR"))}};
    return c;
}

ResponderCase ControlCharacters() {
    // The first name (a line break, a terminal title, a bell, a colour) is not
    // even XML: 1.0 has no escape or bell characters. The second one holds the
    // controls XML does allow: a line break, the C1 control sequence introducer,
    // next-line, delete and a right-to-left override.
    return {"control characters in the computer name",
            OnProbe([](const std::string& probeId) {
                return std::vector<std::string>{WsdMatchesDatagram(
                    probeId, {{TestEndpoint(1), {Url(kResponder, "/evil")}},
                              {TestEndpoint(2), {Url(kResponder, "/evil2")}}})};
            }),
            {},
            {{"/evil", HttpBehaviour::Metadata,
              WsdMetadataBody(Computer("EVIL&#10;10.66.6.6&#27;]0;pwned&#7;&#27;[31mRED"))},
             {"/evil2", HttpBehaviour::Metadata,
              WsdMetadataBody(Computer("EVIL&#10;10.66.6.6&#x9B;31mRED&#x85;&#x7F;&#x202E;X"))}},
            {},
            "EVIL10.66.6.631mREDX\n"};
}

ResponderCase ManyEndpointsOneComputer() {
    std::vector<HttpRoute> routes;
    for (int e = 0; e < 50; ++e) {
        routes.push_back({"/twin/" + std::to_string(e), HttpBehaviour::Metadata, WsdMetadataBody(Computer("TWIN"))});
    }
    return {"50 endpoints naming one computer",
            OnProbe([](const std::string& probeId) {
                std::vector<std::string> datagrams;
                for (int e = 0; e < 50; ++e) {
                    datagrams.push_back(WsdMatchesDatagram(
                        probeId, {{TestEndpoint(e), {Url(kResponder, "/twin/" + std::to_string(e))}}}));
                }
                return datagrams;
            }),
            {}, routes, {}, "TWIN\n"};
}

ResponderCase MalformedEverything() {
    std::mt19937 random(23);
    std::string noise(2000, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string deep;
    for (int i = 0; i < 15000; ++i) deep += "<a>";
    const std::string paths[] = {"/endless", "/badchunk", "/hugelength", "/drip", "/unclosed", "/deep", "/good"};
    return {"malformed XML and HTTP of every kind beside one good host",
            OnProbe([noise, deep, paths](const std::string& probeId) {
                std::vector<ScriptedMatch> matches;
                int n = 0;
                for (const std::string& path : paths) matches.push_back({TestEndpoint(++n), {Url(kResponder, path)}});
                const std::string good = WsdMatchesDatagram(probeId, matches);
                return std::vector<std::string>{noise, good.substr(0, good.size() / 2), deep, good};
            }),
            {},
            {{"/endless", HttpBehaviour::Endless, ""},
             {"/badchunk", HttpBehaviour::Raw,
              "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\nffffffffffffffffff\r\n"},
             {"/hugelength", HttpBehaviour::Raw,
              "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n<a/>"},
             {"/drip", HttpBehaviour::Drip,
              "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + WsdMetadataBody(Computer("DRIP"))},
             {"/unclosed", HttpBehaviour::Metadata,
              WsdMetadataBody(Computer("HALF")).substr(0, WsdMetadataBody(Computer("HALF")).size() - 60)},
             {"/deep", HttpBehaviour::Metadata, deep + WsdMetadataBody(Computer("DEEP"))},
             {"/good", HttpBehaviour::Metadata, WsdMetadataBody(Computer("SURVIVOR"))}},
            {},
            "SURVIVOR\n"};
}

class HostileResponderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CanCreateNamespaces()) GTEST_SKIP() << "network namespaces need root";
        home_ = PrepareClientHome();
    }
    std::string home_;
};

TEST_F(HostileResponderTest, DiscoveryEndsAndTalksOnlyToTheAnsweringHost) {
    const ResponderCase cases[] = {EndlessEndpoints(),     SilentHttpServer(),  ForeignXAddrs(),
                                   ResolvedToAnotherHost(), CrowdingOutANeighbour(), ControlCharacters(), ManyEndpointsOneComputer(), MalformedEverything()};
    for (const ResponderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh network per case, so that nothing of one case reaches the next.
        auto lab = NetnsLab::Create();
        ASSERT_TRUE(lab);
        NamespaceThread* responderHost = lab->AddLeaf(kResponder);
        NamespaceThread* bystanderHost = lab->AddLeaf(kBystander);
        ASSERT_TRUE(responderHost && bystanderHost);
        auto responderHttp = ScriptedHttpServer::Start(*responderHost, kResponder, kHttpPort, c.responderRoutes);
        auto bystanderHttp = ScriptedHttpServer::Start(*bystanderHost, kBystander, kHttpPort, c.bystanderRoutes);
        auto responder = WsdResponder::Start(*responderHost, kResponder, c.answer, c.flood);
        ASSERT_TRUE(responderHttp && bystanderHttp && responder);
        std::unique_ptr<ScriptedHttpServer> neighbourHttp;
        std::unique_ptr<WsdResponder> neighbour;
        if (c.neighbourAnswer) {
            NamespaceThread* neighbourHost = lab->AddLeaf(kNeighbour);
            ASSERT_TRUE(neighbourHost);
            neighbourHttp = ScriptedHttpServer::Start(*neighbourHost, kNeighbour, kHttpPort, c.neighbourRoutes);
            neighbour = WsdResponder::Start(*neighbourHost, kNeighbour, c.neighbourAnswer);
            ASSERT_TRUE(neighbourHttp && neighbour);
        }

        CommandResult cli;
        lab->Hub().Run([&] {
            cli = RunCommand({std::string(VELUNOR_BINARY_DIR) + "/velunor-cli", "--discover"}, {"HOME=" + home_},
                             "", kHangMillis);
        });
        EXPECT_EQ(cli.exitCode, 0) << "did not end by itself; printed:\n" << cli.output;
        EXPECT_EQ(cli.output, c.expectedOutput);
        EXPECT_GT(responder->MessagesReceived(), 0) << "the client never probed";
        EXPECT_EQ(bystanderHttp->RequestsReceived(), 0);
        // The servers stop before their namespaces go.
        neighbour.reset();
        neighbourHttp.reset();
        responder.reset();
        responderHttp.reset();
        bystanderHttp.reset();
    }
}

}  // namespace
}  // namespace velunor::test
