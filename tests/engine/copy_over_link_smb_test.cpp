// A pass over a link with a delay each way (the bench's delay relay in front of both
// test servers), where the number of copies in flight grows: every file arrives whole
// and the result log is the one of one copy at a time, line for line. What the
// delay costs and how far the copies grow is measured by bench/link, not here.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "../../bench/delay_relay.h"
#include "engine/base/copy_job.h"
#include "engine/run_harness.h"
#include "engine/tree_builder.h"
#include "fixture/address_lock.h"
#include "fixture/samba_fixture.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

constexpr auto kDelay = std::chrono::microseconds(1000);

sockaddr_in Address(const std::string& ip, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &sa.sin_addr);
    return sa;
}

// The delay relay on `listen`:445 in front of `target`:445, on a thread, for the test's life.
class Link {
public:
    Link(const std::string& listen, const std::string& target) : stop_(eventfd(0, EFD_CLOEXEC)) {
        if (!lock_.Acquire(listen, 120)) return;
        bench::UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        const int one = 1;
        setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        const sockaddr_in at = Address(listen, 445);
        if (bind(listener.Get(), reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(listener.Get(), 256) != 0)
            return;
        sockaddr_storage to{};
        const sockaddr_in targetAddress = Address(target, 445);
        std::memcpy(&to, &targetAddress, sizeof targetAddress);
        relay_ = std::thread([this, listener = std::move(listener), to]() mutable {
            result_ = bench::RunDelayRelay(listener, to, sizeof(sockaddr_in), kDelay, stop_.Get());
        });
    }
    ~Link() {
        const uint64_t one = 1;
        if (relay_.joinable()) {
            (void)!write(stop_.Get(), &one, sizeof one);
            relay_.join();
        }
    }
    bool Running() const { return relay_.joinable(); }

private:
    AddressLock lock_;
    bench::UniqueFd stop_;
    std::thread relay_;
    bench::RelayResult result_;
};

class CopyOverLinkSmbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SambaPairOptions options;
        options.sourceShares = {{"data", "", ""}};
        options.destShares = {{"backup", "", ""}};
        pair_ = SambaPair::Start(options).release();
    }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }

    static void Wipe(const std::string& folder) {
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    }

    // A pass of "data" through the link into "backup" (through the link too).
    PassReport PassOverLink(int parallel) {
        CopyJob job;
        job.sources = {Share("127.0.0.12", "data", "nasuser", "naspass")};
        job.destination = Destination::OnShare(Share("127.0.0.13", "backup", "fsuser", "fspass"));
        job.recordCopiedFiles = 1;
        job.parallelCopies = parallel;
        job.logFolder = pair_->NewTempDir("logs");
        return RunPass(job);
    }

    static SambaPair* pair_;
};
SambaPair* CopyOverLinkSmbTest::pair_ = nullptr;

TEST_F(CopyOverLinkSmbTest, ACopyWhoseCopiesInFlightGrowArrivesWholeAndLogsAsOneAtATime) {
    ASSERT_NE(pair_, nullptr) << "the servers did not start";
    Link source("127.0.0.12", "127.0.0.2");
    Link dest("127.0.0.13", "127.0.0.3");
    ASSERT_TRUE(source.Running() && dest.Running()) << "the link addresses stay taken";
    // Many small files in a few folders: enough ends for the rule to measure and grow.
    std::vector<SampleFile> tree;
    for (int folder = 0; folder < 6; ++folder)
        for (int i = 0; i < 40; ++i)
            tree.push_back({"folder" + std::to_string(folder) + "/file" + std::to_string(i) + ".dat",
                            std::string(4096, static_cast<char>('a' + (folder * 40 + i) % 26)) + std::to_string(i),
                            1700000000000000000LL + i});
    for (const SampleFile& file : DocumentTree(5, 2, 10)) tree.push_back(file);
    Wipe(pair_->Source().SharePath("data"));
    ASSERT_TRUE(WriteTree(pair_->Source().SharePath("data"), tree));

    const std::string copied = pair_->Dest().SharePath("backup") + "/data";
    struct Run {
        const char* label;
        int parallel;
    };
    std::string oneAtATime;
    for (const Run run : {Run{"one at a time", 1}, Run{"default ceiling", kDefaultParallelCopies},
                          Run{"the most allowed", kMaxParallelCopies}}) {
        SCOPED_TRACE(run.label);
        Wipe(pair_->Dest().SharePath("backup"));
        const PassReport report = PassOverLink(run.parallel);
        ASSERT_EQ(report.runResult, RunResult::Done) << report.resultLog;
        for (const SampleFile& file : tree)
            ASSERT_EQ(ReadWholeFile(copied + "/" + file.relativePath), file.content) << file.relativePath;
        if (run.parallel == 1) {
            oneAtATime = WithoutTimes(report.resultLog);
            EXPECT_NE(oneAtATime.find("file39.dat"), std::string::npos) << oneAtATime;
        } else {
            EXPECT_EQ(WithoutTimes(report.resultLog), oneAtATime);
        }
    }
}

}  // namespace
}  // namespace velunor::test
