/*
 * Tracks the files being copied and turns them into figures a display can read from another
 * thread. Beginning a file registers a shared record and hands out a ticket; the copy adds its
 * moved bytes to that record, and releasing the ticket retires it. One mutex guards the records
 * and the last file begun, while the outcome counters are atomics updated separately.
 */
#include "engine/base/copy_progress.h"

#include <algorithm>
#include <utility>

#include "engine/base/copy_types.h"

namespace velunor {

CopyProgress::FileTicket::FileTicket(CopyProgress* owner, uint64_t id, std::shared_ptr<Flight> flight)
    : owner_(owner), id_(id), flight_(std::move(flight)) {}

CopyProgress::FileTicket::~FileTicket() { Release(); }

// Emptying the other ticket's owner leaves a single ticket to end the flight, so its size is
// counted once.
CopyProgress::FileTicket::FileTicket(FileTicket&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), id_(other.id_), flight_(std::move(other.flight_)) {}

CopyProgress::FileTicket& CopyProgress::FileTicket::operator=(FileTicket&& other) noexcept {
    if (this != &other) {
        // The flight held until now ends first; otherwise its entry would stay in the map for
        // good.
        Release();
        owner_ = std::exchange(other.owner_, nullptr);
        id_ = other.id_;
        flight_ = std::move(other.flight_);
    }
    return *this;
}

std::atomic<uint64_t>* CopyProgress::FileTicket::MovedBytes() const { return flight_ ? &flight_->moved : nullptr; }

void CopyProgress::FileTicket::Release() {
    if (owner_) owner_->EndFlight(id_);
    owner_ = nullptr;
    flight_.reset();
}

CopyProgress::FileTicket CopyProgress::BeginFile(const std::string& path, uint64_t size) {
    auto flight = std::make_shared<Flight>();
    flight->path = path;
    flight->size = size;
    std::lock_guard lock(mutex_);
    const uint64_t id = nextId_++;
    inFlight_.emplace(id, flight);
    lastFile_ = path;
    lastFileSize_ = size;
    return FileTicket(this, id, std::move(flight));
}

// Credits the full size however little was moved: a file of 100 bytes that moved none still adds
// 100.
void CopyProgress::EndFlight(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto ended = inFlight_.find(id);
    if (ended == inFlight_.end()) return;
    // Under the lock, so BytesDone never sees a file both in flight and ended, or neither.
    bytesOfEndedFiles_ += ended->second->size;
    inFlight_.erase(ended);
}

uint64_t CopyProgress::BytesDone() const {
    std::lock_guard lock(mutex_);
    uint64_t done = bytesOfEndedFiles_.load();
    // A copy tried again after a lost connection counts its bytes anew: never more than its size.
    for (const auto& [id, flight] : inFlight_) done += std::min(flight->moved.load(), flight->size);
    return done;
}

void CopyProgress::EndFile(CopyResult copyResult) {
    if (copyResult == CopyDone) ++filesCopied;
    else if (copyResult == CopySkipped) ++filesSkipped;
    else if (copyResult != CopyCancelled) ++filesFailed;
}

CopyProgress::Shown CopyProgress::Current() const {
    std::lock_guard lock(mutex_);
    if (inFlight_.empty()) return {lastFile_, lastFileSize_, 0};
    const Flight* largest = nullptr;
    uint64_t largestLeft = 0;
    for (const auto& [id, flight] : inFlight_) {
        // A copy tried again after a lost connection counts its bytes anew.
        const uint64_t moved = flight->moved.load();
        const uint64_t left = moved < flight->size ? flight->size - moved : 0;
        // Strictly greater, over ids in rising order, keeps the earliest of equals: with 30, 50
        // and 50 bytes left, the second file wins. The null test admits the first file even when
        // nothing is left of it.
        if (!largest || left > largestLeft) {
            largest = flight.get();
            largestLeft = left;
        }
    }
    return {largest->path, largest->size, inFlight_.size()};
}

}  // namespace velunor
