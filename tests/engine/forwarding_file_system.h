#pragma once
// A file system that hands every call to another one; tests derive from it and
// override only the calls whose behaviour they change.
#include <atomic>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace velunor::test {

class ForwardingFileSystem : public platform::FileSystem {
public:
    using ErrorCode = platform::ErrorCode;
    explicit ForwardingFileSystem(platform::FileSystem& inner) : inner_(inner) {}

    std::unique_ptr<platform::DirListing> OpenListing(const std::string& f, ErrorCode& e) override {
        return inner_.OpenListing(f, e);
    }
    bool Exists(const std::string& p) override { return inner_.Exists(p); }
    ErrorCode CreateFolder(const std::string& p) override { return inner_.CreateFolder(p); }
    ErrorCode GetInfo(const std::string& p, platform::FileInfo& o) override { return inner_.GetInfo(p, o); }
    ErrorCode GetAttributes(const std::string& p, uint32_t& a) override { return inner_.GetAttributes(p, a); }
    ErrorCode SetAttributes(const std::string& p, uint32_t a) override { return inner_.SetAttributes(p, a); }
    ErrorCode GetTimes(const std::string& p, platform::FileTimes& o) override { return inner_.GetTimes(p, o); }
    ErrorCode SetTimes(const std::string& p, const platform::FileTimes& t) override { return inner_.SetTimes(p, t); }
    ErrorCode GetSize(const std::string& p, uint64_t& s) override { return inner_.GetSize(p, s); }
    platform::FileTime TimePrecision(const std::string& p) override { return inner_.TimePrecision(p); }
    ErrorCode RemoveFile(const std::string& p) override { return inner_.RemoveFile(p); }
    bool NamesIgnoreCase(const std::string& p) override { return inner_.NamesIgnoreCase(p); }
    ErrorCode OpenRead(const std::string& p, std::unique_ptr<platform::ByteReader>& o) override {
        return inner_.OpenRead(p, o);
    }
    ErrorCode Copy(const platform::CopyOrder& order, const platform::CopyProgress& progress,
                   const std::atomic<int32_t>* cancel) override {
        return inner_.Copy(order, progress, cancel);
    }

protected:
    platform::FileSystem& inner_;
};

}  // namespace velunor::test
