#include "engine/source_totals.h"

#include <sys/socket.h>

#include "engine/copy_worker_start.h"
#include "engine/tree_count.h"
#include "engine/worker_protocol.h"
#include "platform/services.h"
#include "platform/worker_process.h"

namespace velunor {

namespace {

// How often the counting thread looks for a stop while the worker counts (the
// destructor also wakes it at once).
constexpr int kStopPollMs = 100;

}  // namespace

SourceTotals::SourceTotals(const std::vector<CShare>& shares, CopyProgress& progress)
    : SourceTotals(shares, progress, NamePatterns()) {}

SourceTotals::SourceTotals(const std::vector<CShare>& shares, CopyProgress& progress, const NamePatterns& excludes)
    : excludes_(excludes), progress_(progress) {
    for (const CShare& share : shares) {
        roots_.push_back(share.GetExtendedRemoteName());
        connections_.emplace_back(share.GetRemoteName(), platform::Credentials{share.userName, share.password});
    }
    progress_.totalFiles = 0;
    progress_.totalBytes = 0;
    progress_.totalsKnown = false;
    thread_ = std::thread([this] { Run(); });
}

SourceTotals::~SourceTotals() {
    {
        // Wakes a thread waiting for the count's next frame now, not at its next look
        // for a stop: a short pass would end waiting for it.
        std::lock_guard<std::mutex> lock(socketMutex_);
        stop_.store(1);
        if (countSocket_ >= 0) ::shutdown(countSocket_, SHUT_RDWR);
    }
    thread_.join();
}

void SourceTotals::Publish(const TreeCount& count, bool finished) {
    progress_.totalFiles = count.files;
    progress_.totalBytes = count.bytes;
    if (finished) progress_.totalsKnown = true;
}

void SourceTotals::Run() {
    if (platform::UsingRealServices() && CountInWorker()) return;
    CountHere();
}

bool SourceTotals::CountInWorker() {
    platform::WorkerProcess process;
    if (!StartCopyWorker(process)) return false;
    {
        std::lock_guard<std::mutex> lock(socketMutex_);
        if (stop_.load() != 0) return true;
        countSocket_ = process.Socket();
    }
    // Taken back before `process` closes the socket, on every way out.
    struct SocketShown {
        SourceTotals& totals;
        ~SocketShown() {
            std::lock_guard<std::mutex> lock(totals.socketMutex_);
            totals.countSocket_ = -1;
        }
    } shown{*this};
    FrameChannel channel(process.Socket());
    // The shares' own accounts too: the run connects each share only when it
    // reaches it. Later entries win.
    WorkerSetup setup = CurrentWorkerSetup();
    setup.connections.insert(setup.connections.end(), connections_.begin(), connections_.end());
    if (!channel.Send(FrameType::Setup, EncodeSetup(setup)) || !channel.Send(FrameType::Count, EncodeCount(roots_, excludes_.Texts())))
        return false;
    while (stop_.load() == 0) {
        FrameType type{};
        std::string payload;
        const auto received = channel.Receive(kStopPollMs, type, payload);
        // A worker that died leaves the totals unknown: the pass goes on without them.
        if (received == FrameChannel::Received::Closed) return true;
        WorkerCounted counted;
        if (received == FrameChannel::Received::Frame && type == FrameType::Counted &&
            DecodeCounted(payload, counted)) {
            Publish(counted.count, counted.finished);
            if (counted.finished) return true;
        }
    }
    return true;  // the process is killed with `process`
}

void SourceTotals::CountHere() {
    TreeCount count;
    for (const std::string& root : roots_)
        if (!CountTree(root, &stop_, count, [this](const TreeCount& soFar) { Publish(soFar, false); }, &excludes_))
            return;
    Publish(count, true);
}

}  // namespace velunor
