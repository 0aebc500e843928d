/*
 * Drives queued POSTs through one libcurl multi handle on the thread that calls Run. Run moves
 * entries from queue_ into Transfer objects, which own the easy handle and the memory it reads,
 * and refills free slots on each pass. CURLINFO_PRIVATE leads from a finished handle back to its
 * Transfer, which is detached and then reported through onEnd. Callbacks run inside Run, so an Add
 * made there lands in the same queue_ and is picked up by the loops. Nothing here locks queue_, so
 * Add and Run on one object must not overlap across threads.
 */
#include "net/http_post_batch.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace velunor {
namespace {

// call_once also holds back concurrent first callers until the global setup has finished.
void EnsureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiFree {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Rounds down, but never below 1: with 0.4 ms left the cast gives 0, and a poll of 0 ms would
// return at once and spin.
long MillisUntil(HttpPostBatch::Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - HttpPostBatch::Clock::now());
    return std::max<long>(1, static_cast<long>(left.count()));
}

// A transfer's own time limit, rounded up so that it runs out at or after the batch's
// deadline, never just before it: a slot that came free a moment early would start
// another request that the deadline then cuts off.
long TransferMillis(HttpPostBatch::Clock::time_point deadline) {
    // With 250.2 ms left, ceil gives 251 and the extra one makes 252. The floor of 1 matters
    // because libcurl reads a timeout of 0 as no limit at all.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - HttpPostBatch::Clock::now()) + std::chrono::milliseconds(1);
    return std::max<long>(1, static_cast<long>(left.count()));
}

// One request in flight, with everything libcurl reads from while it runs.
struct Transfer {
    std::size_t tag = 0;
    std::string url;
    std::string requestBody;
    std::string response;
    std::size_t maxBytes = 0;
    std::unique_ptr<curl_slist, ListFree> headers;
    // Declared last so that it is destroyed first: the handle is cleaned up while the strings and
    // header list it points to still exist.
    std::unique_ptr<CURL, EasyFree> easy;

    // The subtraction below cannot wrap, because response never grows past maxBytes. With a cap of
    // 1000 and 900 bytes held, a block of 100 is taken and one of 101 is refused.
    static size_t Write(char* data, size_t size, size_t count, void* self) {
        auto& transfer = *static_cast<Transfer*>(self);
        const std::size_t bytes = size * count;
        // Returning less than was offered makes libcurl fail the transfer.
        if (bytes > transfer.maxBytes - transfer.response.size()) return 0;
        transfer.response.append(data, bytes);
        return bytes;
    }
};

// Returns null when any step fails, and the owning members then release what was built. The
// Transfer lives on the heap because libcurl keeps its address, which must stay the same when the
// owning pointer moves into or within the vector.
std::unique_ptr<Transfer> MakeTransfer(std::size_t tag, std::string url, std::string body,
                                       const std::string& contentType, std::size_t maxBytes,
                                       HttpPostBatch::Clock::time_point deadline) {
    auto transfer = std::make_unique<Transfer>();
    transfer->tag = tag;
    transfer->url = std::move(url);
    transfer->requestBody = std::move(body);
    transfer->maxBytes = maxBytes;
    transfer->easy.reset(curl_easy_init());
    CURL* easy = transfer->easy.get();
    if (!easy) return nullptr;
    curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
    // A header name with nothing after the colon removes the header libcurl would add itself, so a
    // larger body is not held back waiting for a 100 Continue.
    if (headers) headers = curl_slist_append(headers, "Expect:");
    transfer->headers.reset(headers);
    if (!headers) return nullptr;
    const long millis = TransferMillis(deadline);
    // libcurl does not copy the POSTFIELDS data, so requestBody must stay untouched until the
    // transfer ends. MAXFILESIZE turns away an answer whose announced length is too large, while
    // Write catches one that announces none. The empty proxy text also overrides proxy environment
    // variables.
    const bool ok =
        curl_easy_setopt(easy, CURLOPT_URL, transfer->url.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*") == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, millis) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, millis) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes)) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->requestBody.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(transfer->requestBody.size())) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::Write) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get()) == CURLE_OK;
    return ok ? std::move(transfer) : nullptr;
}

}  // namespace

HttpPostBatch::HttpPostBatch(std::string contentType, HttpBatchLimits limits)
    : contentType_(std::move(contentType)), limits_(limits) {}

void HttpPostBatch::Add(std::size_t tag, std::string url, std::string body) {
    queue_.push_back({tag, std::move(url), std::move(body)});
}

void HttpPostBatch::Run(Clock::time_point deadline, const OnEnd& onEnd) {
    EnsureCurl();
    std::unique_ptr<CURLM, MultiFree> multi(curl_multi_init());
    std::vector<std::unique_ptr<Transfer>> running;
    // Ends one transfer: the easy handle leaves the multi handle before it is cleaned up, and
    // `ended` keeps the response alive until onEnd returns.
    auto finish = [&](Transfer* transfer, bool ok) {
        curl_multi_remove_handle(multi.get(), transfer->easy.get());
        // Take it out of `running` first: onEnd may Add, and nothing may point at it afterwards.
        auto it = std::find_if(running.begin(), running.end(), [&](const auto& held) { return held.get() == transfer; });
        std::unique_ptr<Transfer> ended = std::move(*it);
        running.erase(it);
        onEnd(ended->tag, ok, ended->response);
    };
    // Without a multi handle this loop is skipped, and the last loop reports each queued request
    // as failed.
    while (multi && Clock::now() < deadline && (!queue_.empty() || !running.empty())) {
        // A limit of 0 counts as 1, since otherwise nothing would ever start and the outer loop
        // would spin until the deadline.
        while (!queue_.empty() && running.size() < std::max<std::size_t>(1, limits_.maxConcurrent)) {
            Pending next = std::move(queue_.front());
            queue_.pop_front();
            auto transfer = MakeTransfer(next.tag, std::move(next.url), std::move(next.body), contentType_,
                                         limits_.maxResponseBytes, deadline);
            if (!transfer || curl_multi_add_handle(multi.get(), transfer->easy.get()) != CURLM_OK) {
                onEnd(next.tag, false, std::string());
                continue;
            }
            running.push_back(std::move(transfer));
        }
        int stillRunning = 0;
        // Does not wait for traffic; it starts new transfers and moves what is ready. An error
        // here ends the whole batch through the failure loops below.
        if (curl_multi_perform(multi.get(), &stillRunning) != CURLM_OK) break;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
            long status = 0;
            curl_easy_getinfo(message->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            // The result is read before finish runs, because removing the handle invalidates
            // `message`.
            finish(transfer, message->data.result == CURLE_OK && status == 200);
        }
        // With nothing in flight there is nothing to wait for: either onEnd has queued more, or
        // the outer loop ends.
        if (running.empty()) continue;
        // Wakes for traffic, or at the latest every 100 ms to look at the clock.
        curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::min<long>(100, MillisUntil(deadline))),
                        nullptr);
    }
    while (!running.empty()) finish(running.front().get(), false);
    // Whatever never started fails too; what onEnd queues now fails the same way.
    while (!queue_.empty()) {
        // The tag is copied and the entry popped before the call, because onEnd may change queue_.
        // It must not answer every failure with another Add, as this loop runs until the queue is
        // empty.
        const std::size_t tag = queue_.front().tag;
        queue_.pop_front();
        onEnd(tag, false, std::string());
    }
}

}  // namespace velunor
