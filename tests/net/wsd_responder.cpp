/*
 * Plays the network side of WS-Discovery for tests, as a UDP responder and a small HTTP server
 * whose replies the test scripts. Both Start functions open their socket inside the namespace,
 * then hand it to a thread that polls with short timeouts, so that setting stop_ ends it soon. The
 * responder parses a Probe or Resolve and sends back whatever datagrams the callback returns,
 * usually built by WsdMatchesDatagram. The HTTP server gives every connection its own thread and
 * lets the route for the requested path choose the behaviour. Destructors set stop_, join the
 * threads and close the socket last.
 */
#include "net/wsd_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>

namespace velunor::test {
namespace {

using Clock = std::chrono::steady_clock;

// The text between `open` and the next `close` after it; empty when absent.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const auto start = text.find(open);
    if (start == std::string::npos) return {};
    const auto from = start + open.size();
    const auto end = text.find(close, from);
    return end == std::string::npos ? std::string() : text.substr(from, end - from);
}

// The client's own messages, which it writes with these prefixes.
bool ReadRequest(const std::string& datagram, WsdRequest& out) {
    const std::string action = Between(datagram, "<wsa:Action>", "</wsa:Action>");
    out.messageId = Between(datagram, "<wsa:MessageID>", "</wsa:MessageID>");
    // Matches the end of the action, so one ending in "/ProbeMatches" is not taken for a Probe.
    // The length check comes first because size() - 6 would wrap around on a shorter string.
    out.probe = action.size() >= 6 && action.compare(action.size() - 6, 6, "/Probe") == 0;
    const bool resolve = action.size() >= 8 && action.compare(action.size() - 8, 8, "/Resolve") == 0;
    // The long opening text ties the address to the Resolve body; a bare Address tag would match
    // the first address anywhere in the datagram.
    if (resolve) out.endpoint = Between(datagram, "<wsd:Resolve><wsa:EndpointReference><wsa:Address>", "</wsa:Address>");
    // A message without an id is refused, since a reply has to name that id in RelatesTo.
    return (out.probe || resolve) && !out.messageId.empty();
}

// Timeout and poll failure both give false, and callers then go round to look at stop_ again. A
// hang-up or socket error gives true, so the read that follows reports it.
bool WaitReadable(int fd, int millis) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, millis) > 0;
}

// Repeats because send may take just part of the data. MSG_NOSIGNAL turns a write to a closed
// connection into an error instead of a SIGPIPE that would end the test process; on an error the
// rest is dropped silently.
void SendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

// The number appears in hex, cut to 16 bits, and again in decimal: 10 gives
// "urn:uuid:0000000a-1111-4222-8333-000000000010". The decimal part keeps numbers apart that share
// their low 16 bits.
std::string TestEndpoint(int n) {
    char text[64];
    std::snprintf(text, sizeof text, "urn:uuid:0000%04x-1111-4222-8333-%012d", n & 0xffff, n);
    return text;
}

// Strings go into the XML unescaped, so a scripted match can carry markup of its own. An empty
// list still gives a complete envelope with no match in it.
std::string WsdMatchesDatagram(const std::string& relatesTo, const std::vector<ScriptedMatch>& matches,
                               bool resolve) {
    // Numbers the MessageIDs from 900001 up, so successive datagrams differ and stay clear of
    // endpoints made from small numbers.
    static std::atomic<int> counter{0};  // responders of several namespaces may call it at once
    const std::string kind = resolve ? "Resolve" : "Probe";
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
        "xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\" "
        "xmlns:pub=\"http://schemas.microsoft.com/windows/pub/2005/07\">"
        "<soap:Header><wsa:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>"
        "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/" + kind + "Matches</wsa:Action>"
        "<wsa:MessageID>" + TestEndpoint(900000 + ++counter) + "</wsa:MessageID>"
        "<wsa:RelatesTo>" + relatesTo + "</wsa:RelatesTo></soap:Header><soap:Body><wsd:" + kind + "Matches>";
    for (const ScriptedMatch& match : matches) {
        xml += "<wsd:" + kind + "Match><wsa:EndpointReference><wsa:Address>" + match.endpoint +
               "</wsa:Address></wsa:EndpointReference><wsd:Types>wsdp:Device pub:Computer</wsd:Types>";
        if (!match.xAddrs.empty()) {
            xml += "<wsd:XAddrs>";
            // Addresses share one element, separated by single spaces with none in front: A and B
            // become "A B".
            for (std::size_t i = 0; i < match.xAddrs.size(); ++i) xml += (i ? " " : "") + match.xAddrs[i];
            xml += "</wsd:XAddrs>";
        }
        xml += "<wsd:MetadataVersion>1</wsd:MetadataVersion></wsd:" + kind + "Match>";
    }
    xml += "</wsd:" + kind + "Matches></soap:Body></soap:Envelope>";
    return xml;
}

// Gives the envelope without an HTTP head; as the payload of a Metadata route it gets its head and
// length from Serve.
std::string WsdMetadataBody(const std::string& computer) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:wsx=\"http://schemas.xmlsoap.org/ws/2004/09/mex\" "
           "xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\" "
           "xmlns:pub=\"http://schemas.microsoft.com/windows/pub/2005/07\">"
           "<soap:Header><wsa:Action>http://schemas.xmlsoap.org/ws/2004/09/transfer/GetResponse</wsa:Action>"
           "</soap:Header><soap:Body><wsx:Metadata>"
           "<wsx:MetadataSection Dialect=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/Relationship\">"
           "<wsdp:Relationship Type=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/host\"><wsdp:Host>"
           "<wsdp:Types>pub:Computer</wsdp:Types><pub:Computer>" + computer + "</pub:Computer>"
           "</wsdp:Host></wsdp:Relationship></wsx:MetadataSection></wsx:Metadata></soap:Body></soap:Envelope>";
}

std::unique_ptr<WsdResponder> WsdResponder::Start(NamespaceThread& ns, const std::string& address, Answer answer,
                                                  Flood flood) {
    std::unique_ptr<WsdResponder> responder(new WsdResponder());
    responder->answer_ = std::move(answer);
    responder->flood_ = std::move(flood);
    bool ok = false;
    // A socket belongs to the network namespace of the thread that creates it and keeps it
    // afterwards, so Loop can use it from an ordinary thread. The result is read right after Run,
    // which therefore has to return after the lambda is done.
    ns.Run([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        responder->fd_ = fd;
        // Has to be set before bind; on Linux it lets several UDP sockets that all set it share
        // the port.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Bound to the wildcard address because a socket bound to one unicast address would not
        // receive datagrams sent to the multicast group.
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(3702);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return;
        ip_mreq group{};
        ::inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
        ::inet_pton(AF_INET, address.c_str(), &group.imr_interface);
        ok = ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) == 0;
    });
    // Dropping the half-built object here is enough: its destructor skips the thread that never
    // started and closes the socket if there is one.
    if (!ok) {
        std::cerr << "the scripted responder cannot listen on " << address << ":3702\n";
        return nullptr;
    }
    // Started last, since Loop reads the callbacks and the socket without a lock. The raw pointer
    // stays valid because the destructor joins the thread.
    responder->thread_ = std::thread([raw = responder.get()] { raw->Loop(); });
    return responder;
}

// The join comes before the close, otherwise Loop could poll a descriptor number that has since
// been given to something else.
WsdResponder::~WsdResponder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

// Both callbacks run on this one thread, so they never overlap within a responder, and a slow one
// delays the other as well as the stop.
void WsdResponder::Loop() {
    std::string buffer(65536, '\0');
    sockaddr_in client{};
    bool haveClient = false;
    std::string probeId;
    auto nextFlood = Clock::now();
    while (!stop_) {
        // Flooding needs an address to send to, so it waits for the first accepted message. The
        // next time is counted from now, so late datagrams are not made up for; with the 10 ms
        // poll below, the gap is 20 ms or somewhat more.
        if (haveClient && flood_ && Clock::now() >= nextFlood) {
            const std::string datagram = flood_(probeId);
            ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&client),
                     sizeof client);
            nextFlood = Clock::now() + std::chrono::milliseconds(20);
        }
        if (!WaitReadable(fd_, 10)) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                     &fromLength);
        if (n <= 0) continue;
        WsdRequest request;
        if (!ReadRequest(buffer.substr(0, static_cast<std::size_t>(n)), request)) continue;
        // Counted after parsing, so datagrams that are neither Probe nor Resolve do not show in
        // MessagesReceived.
        ++received_;
        // Later Probes leave the first id in place. For the first Probe itself, probeId equals
        // messageId.
        if (request.probe && probeId.empty()) probeId = request.messageId;
        request.probeId = probeId;
        client = from;
        haveClient = true;
        for (const std::string& datagram : answer_(request)) {
            ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&from),
                     sizeof from);
        }
    }
}

std::unique_ptr<ScriptedHttpServer> ScriptedHttpServer::Start(NamespaceThread& ns, const std::string& address,
                                                              int port, std::vector<HttpRoute> routes) {
    std::unique_ptr<ScriptedHttpServer> server(new ScriptedHttpServer());
    server->routes_ = std::move(routes);
    bool ok = false;
    ns.Run([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        server->listenFd_ = fd;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        // Once listen succeeds the kernel queues connections, so a client may connect as soon as
        // Start returns, even before the accept thread runs.
        ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 && ::listen(fd, 512) == 0;
    });
    if (!ok) {
        std::cerr << "the scripted HTTP server cannot listen on " << address << ":" << port << "\n";
        return nullptr;
    }
    server->acceptThread_ = std::thread([raw = server.get()] { raw->AcceptLoop(); });
    return server;
}

// The accept thread is joined first; after that nothing adds to connections_, so the list can be
// walked without the mutex.
ScriptedHttpServer::~ScriptedHttpServer() {
    stop_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    for (std::thread& connection : connections_) connection.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

void ScriptedHttpServer::AcceptLoop() {
    while (!stop_) {
        if (!WaitReadable(listenFd_, 20)) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        // The thread owns the descriptor and closes it whichever way Serve returns. Finished
        // threads stay in the list until the destructor joins them.
        connections_.emplace_back([this, fd] {
            Serve(fd);
            ::close(fd);
        });
    }
}

// Compares the whole path, query included, and the first match wins. The pointer stays valid
// because routes_ does not change once the server runs.
const HttpRoute* ScriptedHttpServer::RouteFor(const std::string& path) const {
    for (const HttpRoute& route : routes_) {
        if (route.path == path) return &route;
    }
    return nullptr;
}

void ScriptedHttpServer::Serve(int fd) {
    // The head of the request; the body is read and forgotten.
    std::string request;
    char buffer[4096];
    // The size limit ends the reading of a head that never finishes. Bytes of the body may already
    // be in the string, which does no harm as just the first line is used.
    while (!stop_ && request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        if (!WaitReadable(fd, 20)) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    if (stop_) return;
    ++requests_;
    const auto space = request.find(' ');
    const auto pathEnd = request.find(' ', space + 1);
    // For "GET /abc HTTP/1.1" the spaces are at 3 and 8, so the path is the 4 characters from 4,
    // "/abc". Without two spaces the path is empty.
    const std::string path = space == std::string::npos || pathEnd == std::string::npos
                                 ? std::string()
                                 : request.substr(space + 1, pathEnd - space - 1);
    const HttpRoute* route = RouteFor(path);
    const HttpBehaviour behaviour = route ? route->behaviour : HttpBehaviour::Silent;
    const std::string payload = route ? route->payload : std::string();
    switch (behaviour) {
        case HttpBehaviour::Metadata:
            SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nContent-Length: " +
                            std::to_string(payload.size()) + "\r\nConnection: close\r\n\r\n" + payload);
            return;
        case HttpBehaviour::Raw:
            SendAll(fd, payload);
            return;
        case HttpBehaviour::Silent:
            break;
        case HttpBehaviour::Drip:
            for (std::size_t i = 0; i < payload.size() && !stop_; ++i) {
                SendAll(fd, payload.substr(i, 1));
                // The 200 ms pause is cut into ten sleeps of 20 ms so that a stop is noticed
                // between them.
                for (int tick = 0; tick < 10 && !stop_; ++tick) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            break;
        case HttpBehaviour::Endless: {
            // No Content-Length is sent, so to the client the body lasts until the connection
            // closes.
            SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\n\r\n<a>");
            const std::string chunk(16384, 'x');
            while (!stop_) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                // Does not block, so a client that stops reading cannot keep this thread from
                // seeing stop_. A partial send needs no care because all the bytes are alike.
                if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) return;
            }
            return;
        }
    }
    // Hold the connection open, reading whatever comes, until the client goes or the test ends.
    while (!stop_) {
        if (!WaitReadable(fd, 20)) continue;
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
    }
}

}  // namespace velunor::test
