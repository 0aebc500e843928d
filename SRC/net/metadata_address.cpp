/*
 * Decides whether an advertised address may be contacted, by parsing it with libcurl and comparing
 * its parts with the sender. MetadataUrlFor writes `url` only once each check has passed, so a
 * refusal leaves the caller's text unchanged.
 */
#include "net/metadata_address.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <memory>

namespace velunor {
namespace {

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextFree {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, TextFree>;

// Null when the part is absent or cannot be read; otherwise the caller owns text that must go back
// through curl_free.
CurlText Part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return nullptr;
    return CurlText(text);
}

// Compares addresses in binary form. inet_pton does no lookup, so a host name or IPv6 text on
// either side gives false.
bool SameIpv4(const char* a, const std::string& b) {
    in_addr first{}, second{};
    return ::inet_pton(AF_INET, a, &first) == 1 && ::inet_pton(AF_INET, b.c_str(), &second) == 1 &&
           first.s_addr == second.s_addr;
}

}  // namespace

bool MetadataUrlFor(const std::string& xAddr, const std::string& sender, std::string& url) {
    std::unique_ptr<CURLU, UrlFree> parsed(curl_url());
    // Only an absolute URL; no scheme guessing, no default scheme.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, xAddr.c_str(), 0) != CURLUE_OK) return false;
    const CurlText scheme = Part(parsed.get(), CURLUPART_SCHEME);
    const CurlText host = Part(parsed.get(), CURLUPART_HOST);
    if (!scheme || std::string(scheme.get()) != "http" || !host || !SameIpv4(host.get(), sender)) return false;
    if (Part(parsed.get(), CURLUPART_USER) || Part(parsed.get(), CURLUPART_PASSWORD) ||
        Part(parsed.get(), CURLUPART_OPTIONS)) {
        return false;
    }
    const CurlText whole = Part(parsed.get(), CURLUPART_URL);
    if (!whole) return false;
    url = whole.get();
    return true;
}

}  // namespace velunor
