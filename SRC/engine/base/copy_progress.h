#pragma once
// What a progress display shows of a running pass besides the total bytes: the
// files being copied and the outcomes so far. The walk and the copy workers
// write it; any thread may read it.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/base/copy_types.h"

namespace velunor {

class CopyProgress {
    struct Flight;

public:
    // One file's copy from its beginning to its end: counted in flight while the
    // ticket lives. Its copy adds the bytes it moves to MovedBytes().
    class FileTicket {
    public:
        FileTicket() = default;
        FileTicket(CopyProgress* owner, uint64_t id, std::shared_ptr<Flight> flight);
        ~FileTicket();
        FileTicket(FileTicket&& other) noexcept;
        FileTicket& operator=(FileTicket&& other) noexcept;
        FileTicket(const FileTicket&) = delete;
        FileTicket& operator=(const FileTicket&) = delete;

        // Null for an empty ticket.
        std::atomic<uint64_t>* MovedBytes() const;

    private:
        void Release();
        CopyProgress* owner_ = nullptr;
        uint64_t id_ = 0;
        std::shared_ptr<Flight> flight_;
    };

    // What to show of the files in flight.
    struct Shown {
        std::string path;  // empty before the first file
        uint64_t size = 0;
        size_t inFlight = 0;
    };

    // A file's copy begins: its path as the log shows it, and its size.
    FileTicket BeginFile(const std::string& path, uint64_t size);
    // Its outcome, a CopyResult: copied, skipped, or any failure; a stopped copy counts nowhere.
    void EndFile(CopyResult copyResult);

    // Of the files in flight, the one with the most bytes still to move (the
    // earliest begun among equals): with several copies at once the small files
    // come and go, and the large one is what the run waits for. With none in
    // flight, the file begun last.
    Shown Current() const;
    std::string CurrentFile() const { return Current().path; }
    uint64_t CurrentFileSize() const { return Current().size; }

    // Bytes dealt with so far: the whole size of every file whose copy has ended
    // (or that needed none), and what the files in flight have moved of theirs.
    // Set against totalBytes it gives how far the pass has come.
    uint64_t BytesDone() const;

    std::atomic<uint64_t> filesCopied{0};
    std::atomic<uint64_t> filesSkipped{0};
    std::atomic<uint64_t> filesFailed{0};
    // Folders (shares too) that could not be listed, whole or in part: what they
    // hold is in no count, so totals are "at least", not the share's contents.
    std::atomic<uint64_t> foldersNotListed{0};
    // What a mirror removed from the destination (in a preview: would remove).
    std::atomic<uint64_t> filesRemoved{0};
    std::atomic<uint64_t> foldersRemoved{0};

    // What the pass's sources hold, counted beside the copy: growing while the
    // count runs, the whole once totalsKnown is set.
    std::atomic<uint64_t> totalFiles{0};
    std::atomic<uint64_t> totalBytes{0};
    std::atomic<bool> totalsKnown{false};

private:
    struct Flight {
        std::string path;
        uint64_t size = 0;
        std::atomic<uint64_t> moved{0};
    };
    void EndFlight(uint64_t id);

    mutable std::mutex mutex_;
    uint64_t nextId_ = 0;
    std::map<uint64_t, std::shared_ptr<Flight>> inFlight_;  // by id: the order begun
    std::string lastFile_;
    uint64_t lastFileSize_ = 0;
    std::atomic<uint64_t> bytesOfEndedFiles_{0};
};

}  // namespace velunor
