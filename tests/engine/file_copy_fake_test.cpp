// File copy outcomes that a real server cannot be made to produce on demand:
// encrypted sources, a stop during the second copy after access denied, and a
// stop that lands while the watchdog abandons a stalled copy.
#include <gtest/gtest.h>

#include "engine/forwarding_file_system.h"

#include <chrono>
#include <thread>

#include "engine/copy/file_copy.h"
#include "engine/result_printing.h"
#include "fakes/fake_file_system.h"
#include "fakes/stand_in_run.h"
#include "platform/services.h"

namespace velunor {
namespace {

using platform::ErrorCode;
using platform::FakeFileSystem;
using platform::FakeOp;

constexpr platform::FileTime kTime = 133000000000000000ULL;
const char* const kSource = "\\\\?\\UNC\\nas\\data\\f.bin";
const char* const kDest = "/dest\\f.bin";

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class FileCopyFakeTest : public ::testing::Test {
protected:
    FileCopyFakeTest() : services_({&fake_, nullptr, nullptr, nullptr}) {}
    void SetUp() override { fake_.AddFolder("/dest"); }

    CopyResult Copy(int32_t forceFullCopy = 0) {
        CopyRequest request;
        request.source = kSource;
        request.destination = kDest;
        return CopyOneFile(request, &cancel_, {.forceFullCopy = forceFullCopy != 0, .context = services_.Context()});
    }

    FakeFileSystem fake_;
    StandInRun services_;
    CancelFlag cancel_{0};
};

TEST_F(FileCopyFakeTest, EncryptedSourcesAndRefusedCopies) {
    struct Case {
        const char* name;
        uint32_t sourceAttributes;
        ErrorCode injected;  // every copy of the source fails with this (0: none)
        CopyResult expected;
    };
    const Case cases[] = {
        {"encrypted source refused with encryption failed", platform::kAttrEncrypted, 0, CopyEncryptionError},
        {"access denied on an encrypted source", platform::kAttrEncrypted, platform::kAccessDenied,
         CopyEncryptionError},
        {"encryption failed on a plain source", 0, platform::kEncryptionFailed, CopyEncryptionError},
        {"access denied twice on a plain source", 0, platform::kAccessDenied, CopyError},
        {"any other failure", 0, platform::kGenericFailure, CopyError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFileSystem fresh;
        platform::ScopedServices scoped({&fresh, nullptr, nullptr, nullptr});
        fresh.AddFolder("/dest");
        fresh.AddFile(kSource, "secret", kTime, c.sourceAttributes);
        if (c.injected != 0) fresh.FailOn(FakeOp::Copy, kSource, c.injected);
        EXPECT_EQ(Copy(), c.expected);
        EXPECT_FALSE(fresh.Exists(kDest));
        EXPECT_EQ(cancel_.load(), 0);
    }
}

TEST_F(FileCopyFakeTest, AMatchingDestinationIsSkippedWithoutACopy) {
    fake_.AddFile(kSource, "same", kTime);
    fake_.AddFile(kDest, "SAME", kTime);  // other content, same size and time
    EXPECT_EQ(Copy(), CopySkipped);
    EXPECT_EQ(fake_.CopyCalls(), 0);
    EXPECT_EQ(Copy(1), CopyDone);  // forced
    std::string data;
    ASSERT_TRUE(fake_.ReadFile(kDest, data));
    EXPECT_EQ(data, "same");
}

TEST_F(FileCopyFakeTest, AStopDuringTheSecondCopyAfterAccessDeniedIsAnError) {
    fake_.AddFile(kSource, std::string(64, 'n'), kTime + 1);
    fake_.AddFile(kDest, "old", kTime, platform::kAttrReadOnly);  // refuses the first copy
    fake_.StallCopies(true);  // the second copy stalls after its first chunk

    CopyResult result = static_cast<CopyResult>(99);  // none a copy returns
    std::thread copier([&] { result = Copy(); });
    ASSERT_TRUE(WaitFor([&] { return fake_.CopyCalls() == 2; }));
    cancel_.store(1);
    copier.join();

    EXPECT_EQ(result, CopyError);
    EXPECT_EQ(cancel_.load(), 1);
    std::string data;
    ASSERT_TRUE(fake_.ReadFile(kDest, data));
    EXPECT_EQ(data, "old");  // the refused copy left the old destination in place
}

TEST_F(FileCopyFakeTest, AStalledCopyIsAnErrorAndTheNextFileCopies) {
    services_.Settings().copyWatchdogMs = 200;
    fake_.AddFile(kSource, std::string(64, 's'), kTime);
    fake_.StallCopies(true);
    EXPECT_EQ(Copy(), CopyError);
    EXPECT_EQ(cancel_.load(), 0);
    EXPECT_FALSE(fake_.Exists(kDest));
    fake_.StallCopies(false);
    EXPECT_EQ(Copy(), CopyDone);
}

// The user's stop arrives exactly while the watchdog is abandoning a stalled
// copy: the copy primitive sees the watchdog's cancel and, before it returns,
// the user presses stop. The run must still see the stop afterwards.
class StopDuringTimeOut final : public test::ForwardingFileSystem {
public:
    StopDuringTimeOut(FakeFileSystem& inner, CancelFlag& runFlag) : test::ForwardingFileSystem(inner), runFlag_(runFlag) {}
    ErrorCode Copy(const platform::CopyOrder& order, const platform::CopyProgress& progress,
                   const std::atomic<int32_t>* cancel) override {
        ErrorCode rc = inner_.Copy(order, progress, cancel);
        if (rc == platform::kRequestAborted && runFlag_.load() == 0) runFlag_.store(1);
        return rc;
    }

private:
    CancelFlag& runFlag_;
};

TEST_F(FileCopyFakeTest, AStopThatLandsDuringAWatchdogTimeOutIsKept) {
    services_.Settings().copyWatchdogMs = 200;
    StopDuringTimeOut files(fake_, cancel_);
    platform::ScopedServices scoped({&files, nullptr, nullptr, nullptr});
    fake_.AddFile(kSource, std::string(64, 's'), kTime);
    fake_.StallCopies(true);

    EXPECT_EQ(Copy(), CopyError);  // the stall decides the file's outcome
    EXPECT_EQ(cancel_.load(), 1);  // and the stop is still there for the walk
}

}  // namespace
}  // namespace velunor
