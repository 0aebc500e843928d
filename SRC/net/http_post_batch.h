#pragma once
// HTTP POSTs to hosts of the local network through libcurl: plain http only,
// no proxy, no redirects, no content decoding, a cap on every answer's size,
// a cap on the requests in flight, and one deadline that ends them all.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace velunor {

struct HttpBatchLimits {
    std::size_t maxConcurrent;     // requests in flight at once
    std::size_t maxResponseBytes;  // a longer answer fails
};

class HttpPostBatch {
public:
    using Clock = std::chrono::steady_clock;
    // Called once per request: `ok` for a complete 200 answer, whose body is `body`.
    // It may Add further requests; they run within the same deadline.
    using OnEnd = std::function<void(std::size_t tag, bool ok, const std::string& body)>;

    HttpPostBatch(std::string contentType, HttpBatchLimits limits);

    // Queues a POST of `body` to `url` ("http://..."), known by `tag`.
    void Add(std::size_t tag, std::string url, std::string body);

    // Runs the queue until every request has ended or `deadline` has come; a
    // request still running then, or never started, ends as failed.
    void Run(Clock::time_point deadline, const OnEnd& onEnd);

private:
    struct Pending {
        std::size_t tag;
        std::string url;
        std::string body;
    };
    std::string contentType_;
    HttpBatchLimits limits_;
    std::deque<Pending> queue_;
};

}  // namespace velunor
