#pragma once
// An ordered list of names with one lock, held for a single clear, append,
// count or read: a worker fills it while the user-interface thread reads it.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace velunor {

class LockedNameList {
public:
    void Clear() {
        std::lock_guard lock(mutex_);
        names_.clear();
    }
    // The index of the new entry.
    std::size_t Add(const std::string& name) {
        std::lock_guard lock(mutex_);
        names_.push_back(name);
        return names_.size() - 1;
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return names_.size();
    }
    // A copy of entry `index`; the empty text for an index past the end.
    std::string Get(std::size_t index) const {
        std::lock_guard lock(mutex_);
        return index < names_.size() ? names_[index] : std::string();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};

}  // namespace velunor
