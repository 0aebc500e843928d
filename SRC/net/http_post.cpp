/*
 * Sends one HTTP POST over a non-blocking socket of its own and hands back the body of a 200
 * answer. HttpPost splits the URL, connects, sends the request, then collects the answer until its
 * announced length or the end of the stream. Only then are the status checked and any chunked
 * framing removed. A single deadline is passed to the connect, send and receive waits, so they
 * share one time budget instead of each starting afresh.
 */
#include "net/http_post.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace velunor {
namespace {

using Clock = std::chrono::steady_clock;

// Sole owner of a descriptor: copying is disabled so that it is closed only once. A negative
// value, as a failed connect returns, is held without being closed.
class SocketFd {
public:
    explicit SocketFd(int fd) : fd_(fd) {}
    ~SocketFd() { if (fd_ >= 0) ::close(fd_); }
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;
    int get() const { return fd_; }
private:
    int fd_;
};

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Never negative, because poll takes a negative timeout as "wait for ever".
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The remaining time is worked out again on each round, so signals that interrupt poll can't
// stretch the wait. True can also mean an error or hang-up on the socket; the caller learns that
// from its next socket call.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, RemainingMs(deadline));
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return false;
    }
}

// Tries the resolved addresses in the resolver's order until one accepts. The caller owns the
// returned descriptor; -1 means that none connected.
int ConnectWithDeadline(const HttpUrl& url, Clock::time_point deadline) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(url.host.c_str(), url.port.c_str(), &hints, &list) != 0 || list == nullptr) return -1;
    int connected = -1;
    for (addrinfo* ai = list; ai != nullptr && connected < 0 && RemainingMs(deadline) > 0; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) continue;
        bool ok = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0;
        if (!ok && errno == EINPROGRESS && WaitFor(fd, POLLOUT, deadline)) {
            int error = 0;
            socklen_t len = sizeof error;
            // Writability only says that the pending connect has ended; SO_ERROR tells whether it
            // succeeded.
            ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
        }
        if (ok) connected = fd;
        else ::close(fd);
    }
    ::freeaddrinfo(list);
    return connected;
}

bool SendAll(int fd, const std::string& data, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // One call may take only part of the data, hence the offset. MSG_NOSIGNAL turns a closed
        // connection into an error return; without it SIGPIPE could end the process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFor(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

std::string Lower(std::string text) {
    // Taken as unsigned char because tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The value of header `name` (lower case) in `head`, empty when absent.
std::string HeaderValue(const std::string& head, const std::string& name) {
    // `at` stands on the line break before the header to read, so the search starts behind the
    // status line. The first header with a matching name wins.
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t end = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
        const auto colon = line.find(':');
        if (colon != std::string::npos && Lower(line.substr(0, colon)) == name) {
            const auto first = line.find_first_not_of(" \t", colon + 1);
            return first == std::string::npos ? std::string() : line.substr(first);
        }
        at = end;
    }
    return {};
}

}  // namespace

bool ParseHttpUrl(const std::string& url, HttpUrl& out) {
    static const std::string scheme = "http://";
    if (url.size() <= scheme.size() || Lower(url.substr(0, scheme.size())) != scheme) return false;
    const std::string rest = url.substr(scheme.size());
    const auto slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    out.path = slash == std::string::npos ? "/" : rest.substr(slash);
    out.port = "80";
    if (authority.empty()) return false;
    if (authority[0] == '[') {
        const auto close = authority.find(']');
        // A bracket closing at position 1 means "[]", an empty address.
        if (close == std::string::npos || close == 1) return false;
        out.host = authority.substr(1, close - 1);
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':' || after.size() == 1) return false;
            out.port = after.substr(1);
        }
    } else {
        const auto colon = authority.find(':');
        out.host = authority.substr(0, colon);
        if (colon != std::string::npos) out.port = authority.substr(colon + 1);
    }
    if (out.host.empty() || out.port.empty() || out.port.size() > 5) return false;
    for (char c : out.port) if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// "3\r\nabc\r\n0\r\n" yields "abc". On false, `out` may hold the chunks decoded so far, so its
// content counts only on true.
bool DecodeChunkedBody(const std::string& chunked, std::string& out) {
    out.clear();
    std::size_t at = 0;
    for (;;) {
        const auto lineEnd = chunked.find("\r\n", at);
        if (lineEnd == std::string::npos) return false;
        const std::string sizeText = chunked.substr(at, lineEnd - at);
        char* end = nullptr;
        // Parsing stops at the first character that is not hexadecimal, so an extension after the
        // size, as in "3;x", is ignored.
        const unsigned long size = std::strtoul(sizeText.c_str(), &end, 16);
        if (end == sizeText.c_str()) return false;
        at = lineEnd + 2;
        if (size == 0) return true;
        // The order matters: once size is known to fit, the second subtraction can't wrap around.
        // The two bytes are the line break that closes the chunk.
        if (size > chunked.size() - at || chunked.size() - at - size < 2) return false;
        out.append(chunked, at, size);
        at += size;
        if (chunked.compare(at, 2, "\r\n") != 0) return false;
        at += 2;
    }
}

bool HttpPost(const std::string& url, const std::string& contentType, const std::string& body,
              std::chrono::milliseconds timeout, std::string& responseBody, std::size_t maxBytes) {
    responseBody.clear();
    HttpUrl parts;
    if (!ParseHttpUrl(url, parts)) return false;
    const auto deadline = Clock::now() + timeout;
    SocketFd fd(ConnectWithDeadline(parts, deadline));
    if (fd.get() < 0) return false;

    // Only an IPv6 host can hold a colon here; ParseHttpUrl took its brackets off, and the Host
    // header needs them back to set the port apart.
    const bool ipv6 = parts.host.find(':') != std::string::npos;
    std::string request = "POST " + parts.path + " HTTP/1.1\r\n";
    request += "Host: " + (ipv6 ? "[" + parts.host + "]" : parts.host) + ":" + parts.port + "\r\n";
    request += "Content-Type: " + contentType + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "Connection: close\r\n\r\n";
    request += body;
    if (!SendAll(fd.get(), request, deadline)) return false;

    // The request asks the server to close, so the answer ends at the end of the stream
    // or when the length it announces has arrived.
    std::string response;
    std::size_t headEnd = std::string::npos;
    // -1 means no length was announced; reading then goes on until the server closes.
    long long contentLength = -1;
    char buffer[8192];
    for (;;) {
        if (headEnd != std::string::npos && contentLength >= 0 &&
            response.size() - headEnd - 4 >= static_cast<std::size_t>(contentLength)) {
            break;
        }
        if (!WaitFor(fd.get(), POLLIN, deadline)) return false;
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n == 0) break;
        if (n < 0) {
            // Readiness can prove stale; going round again waits under the same deadline.
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        response.append(buffer, static_cast<std::size_t>(n));
        // The limit covers headers and chunk framing as well as the body.
        if (response.size() > maxBytes) return false;
        if (headEnd == std::string::npos) {
            // Searches everything received so far, since the blank line may be split between two
            // reads.
            headEnd = response.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const std::string length = HeaderValue(response.substr(0, headEnd), "content-length");
                if (!length.empty()) contentLength = std::atoll(length.c_str());
            }
        }
    }
    if (headEnd == std::string::npos) return false;
    const std::string head = response.substr(0, headEnd);
    // "HTTP/1.x 200 ..."
    const auto space = head.find(' ');
    // Compares the three characters after the first space, so other success codes such as 204 also
    // count as failure.
    if (space == std::string::npos || head.compare(space + 1, 3, "200") != 0) return false;
    std::string payload = response.substr(headEnd + 4);
    if (Lower(HeaderValue(head, "transfer-encoding")).find("chunked") != std::string::npos) {
        return DecodeChunkedBody(payload, responseBody);
    }
    if (contentLength >= 0) {
        // A stream that ended before the announced length is a failure; bytes beyond that length
        // are cut off.
        if (payload.size() < static_cast<std::size_t>(contentLength)) return false;
        payload.resize(static_cast<std::size_t>(contentLength));
    }
    responseBody = std::move(payload);
    return true;
}

}  // namespace velunor
