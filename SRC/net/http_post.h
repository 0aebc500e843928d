#pragma once
// A minimal HTTP/1.1 POST over plain TCP, for the metadata exchange of WS-Discovery.
#include <chrono>
#include <string>

namespace velunor {

struct HttpUrl {
    std::string host;  // name or address; an IPv6 address without its brackets
    std::string port;  // "80" when the URL names none
    std::string path;  // "/" when the URL names none
};

// Splits "http://host[:port][/path]"; false for any other scheme or a malformed URL.
bool ParseHttpUrl(const std::string& url, HttpUrl& out);

// Posts `body` with `contentType` and returns the response body of a 200 answer.
// Everything (name lookup, connect, send, receive) ends by `timeout`; a longer
// answer than `maxBytes` fails. False on any failure.
bool HttpPost(const std::string& url, const std::string& contentType, const std::string& body,
              std::chrono::milliseconds timeout, std::string& responseBody,
              std::size_t maxBytes = 1 << 20);

// Decodes a "Transfer-Encoding: chunked" body; false when it is malformed or incomplete.
bool DecodeChunkedBody(const std::string& chunked, std::string& out);

}  // namespace velunor
