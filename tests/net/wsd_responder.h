#pragma once
// What no real WS-Discovery host can be made to do on demand: answer a Probe
// with endless new endpoints, with addresses of other hosts, with names full of
// control characters, with broken XML and broken HTTP. A scripted responder on
// UDP port 3702 and a scripted HTTP server, both bound inside a namespace of
// the test's own network, each on a thread that stops when the object goes.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/netns_lab.h"

namespace velunor::test {

// A message the responder received from the browsing client.
struct WsdRequest {
    bool probe = false;        // a Probe; otherwise a Resolve
    std::string messageId;     // its MessageID
    std::string endpoint;      // the endpoint a Resolve asks for
    std::string probeId;       // the MessageID of the client's first Probe
};

// One ProbeMatch or ResolveMatch.
struct ScriptedMatch {
    std::string endpoint;              // "urn:uuid:..."
    std::vector<std::string> xAddrs;   // none: the client has to Resolve
};

// A whole ProbeMatches (or ResolveMatches when `resolve`) datagram answering `relatesTo`.
std::string WsdMatchesDatagram(const std::string& relatesTo, const std::vector<ScriptedMatch>& matches,
                               bool resolve = false);
// A metadata answer (the body of an HTTP 200) naming `computer` ("NAME/Workgroup:GROUP"),
// written into the XML as given, so it may hold character references.
std::string WsdMetadataBody(const std::string& computer);
// "urn:uuid:" and a UUID made from `n`, so that endpoints are easy to tell apart.
std::string TestEndpoint(int n);

class WsdResponder {
public:
    // Datagrams to send back to the client for one of its messages.
    using Answer = std::function<std::vector<std::string>(const WsdRequest&)>;
    // Datagrams sent to the client every `floodEvery` once it has sent its first
    // Probe, with the Probe's id; empty: no flood.
    using Flood = std::function<std::string(const std::string& probeId)>;

    // Binds 0.0.0.0:3702 inside `ns`, joined to the discovery group on `address`.
    static std::unique_ptr<WsdResponder> Start(NamespaceThread& ns, const std::string& address, Answer answer,
                                               Flood flood = {});
    ~WsdResponder();
    WsdResponder(const WsdResponder&) = delete;
    WsdResponder& operator=(const WsdResponder&) = delete;

    int MessagesReceived() const { return received_.load(); }

private:
    WsdResponder() = default;
    void Loop();

    int fd_ = -1;
    Answer answer_;
    Flood flood_;
    std::atomic<bool> stop_{false};
    std::atomic<int> received_{0};
    std::thread thread_;
};

// What the scripted HTTP server does with a request for one path.
enum class HttpBehaviour {
    Metadata,         // 200 with the body given
    Raw,              // the bytes given, as they are, then close
    Silent,           // accept, read, never answer
    Drip,             // the bytes given, one byte every 200 ms
    Endless,          // a 200 head, then body bytes without end
};

struct HttpRoute {
    std::string path;
    HttpBehaviour behaviour;
    std::string payload;
};

class ScriptedHttpServer {
public:
    // Listens on address:port inside `ns`. A path without a route is treated as Silent.
    static std::unique_ptr<ScriptedHttpServer> Start(NamespaceThread& ns, const std::string& address, int port,
                                                     std::vector<HttpRoute> routes);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    // Requests whose head arrived, whatever their path.
    int RequestsReceived() const { return requests_.load(); }

private:
    ScriptedHttpServer() = default;
    void AcceptLoop();
    void Serve(int fd);
    const HttpRoute* RouteFor(const std::string& path) const;

    int listenFd_ = -1;
    std::vector<HttpRoute> routes_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::thread acceptThread_;
};

}  // namespace velunor::test
