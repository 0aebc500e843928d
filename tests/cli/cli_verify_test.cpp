// velunor-cli --verify against the two test hosts: after a copy, every difference
// planted on either server's disk is found, what the copy refuses by design is named
// as such, and nothing is written at the destination.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli/cli_job_fixture.h"
#include "engine/base/walk_guards.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

constexpr long long kTimeNs = 1700000000000000000LL;

// Every file below `root` with its size and last-write time, for "nothing changed".
std::map<std::string, std::pair<uintmax_t, long long>> Snapshot(const std::string& root) {
    std::map<std::string, std::pair<uintmax_t, long long>> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        out[e.path().string()] = {e.is_regular_file() ? e.file_size() : 0,
                                  st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return out;
}

// Changes one byte in the middle of `path` and puts its last-write time back.
void ChangeOneByteKeepingTheTime(const std::string& path) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(st.st_size / 2));
        file.put('!');
    }
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A verify log without its start and end times, which differ from run to run.
std::string WithoutTimes(const std::string& log) {
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        const std::string line = log.substr(at, end - at);
        if (line.rfind(LoadString(IDS_LABEL_START), 0) != 0 && line.rfind(LoadString(IDS_LABEL_END), 0) != 0)
            out += line;
        at = end;
    }
    return out;
}

class CliVerifyTest : public CliCopyTest {
protected:
    void SetUp() override {
        CliCopyTest::SetUp();
        const std::string source = pair_->Source().SharePath("data");
        ASSERT_TRUE(ReplaceSourceTree({{"same.txt", "same", kTimeNs},
                                      {"changed.txt", "before", kTimeNs},
                                      {"inplace.bin", std::string(4096, 'x'), kTimeNs},
                                      {"gone.txt", "to be deleted", kTimeNs},
                                      {"sub/deep.txt", "deep", kTimeNs},
                                      {"Twin.txt", "upper", kTimeNs},
                                      {"twin.txt", "lower", kTimeNs}}));
        CliResult copy = RunCli(RemoteJob(destAuth_, {"--yes"}));
        // The twin is refused by design, so the copy itself ends with an error.
        ASSERT_EQ(copy.exitCode, 1) << copy.err;
        // What happens on the servers after the copy.
        ASSERT_TRUE(WriteTree(source, {{"new.txt", "new", kTimeNs}, {"changed.txt", "after, longer", kTimeNs}}));
        fs::remove(source + "/gone.txt");
        ChangeOneByteKeepingTheTime(pair_->Dest().SharePath("backup") + "/data/inplace.bin");
    }

    std::string Line(int wordId, const std::string& path) { return LoadString(wordId) + " : " + path + "\r\n"; }
};

TEST_F(CliVerifyTest, FindsEveryPlantedDifferenceAndWritesNothing) {
    const std::string backup = pair_->Dest().SharePath("backup");
    const auto before = Snapshot(backup);
    struct Case {
        const char* label;
        std::vector<std::string> extra;
        bool content;
    };
    for (const Case& c : {Case{"sizes and times", {"--verify"}, false},
                          Case{"content too", {"--verify-content"}, true}}) {
        SCOPED_TRACE(c.label);
        CliResult r = RunCli(RemoteJob(destAuth_, c.extra));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const std::string logPath = Trim(r.out);
        ASSERT_NE(logPath.find("_verify.log"), std::string::npos) << r.out;
        const std::string log = ReadFile(logPath);
        const std::string src = "\\\\127.0.0.2\\data\\";
        EXPECT_NE(log.find(Line(IDS_VERIFY_MISSING, src + "new.txt")), std::string::npos) << log;
        EXPECT_NE(log.find(Line(IDS_VERIFY_SIZE, src + "changed.txt")), std::string::npos) << log;
        EXPECT_NE(log.find(Line(IDS_VERIFY_ONLY_AT_DEST, "\\\\127.0.0.3\\backup\\data\\gone.txt")), std::string::npos)
            << log;
        // The second twin: no copy could ever make it match on a destination that ignores case.
        EXPECT_NE(log.find(Line(IDS_VERIFY_CASE_TWIN, src + "twin.txt")), std::string::npos) << log;
        // Same size and time, one byte apart: only a content comparison sees it.
        EXPECT_EQ(log.find(Line(IDS_VERIFY_CONTENT, src + "inplace.bin")) != std::string::npos, c.content) << log;
        for (const char* same : {"same.txt", "sub\\deep.txt", "Twin.txt"})
            EXPECT_EQ(log.find(src + same + "\r\n"), std::string::npos) << same << "\n" << log;
        // With the content, both sides of each file whose size and time agree are read
        // (same, inplace, deep and the first twin: 4 + 4096 + 4 + 5 bytes); nothing without.
        const size_t bytesLabel = log.find(LoadString(IDS_VERIFY_BYTES_READ));
        ASSERT_NE(bytesLabel, std::string::npos) << log;
        const size_t value = log.find(" : ", bytesLabel) + 3;
        EXPECT_EQ(log.substr(value, log.find("\r\n", value) - value), c.content ? "8218" : "0") << log;
        EXPECT_NE(log.find(LoadString(IDS_VERIFY_DIFFERS) + "\r\n"), std::string::npos) << log;
        EXPECT_NE(r.err.find(LoadString(IDS_VERIFY_MISSING) + " : " + src + "new.txt"), std::string::npos) << r.err;
    }
    EXPECT_EQ(Snapshot(backup), before);
}

// What only the destination holds comes in the order of its names as the share compares
// them (without case), whatever order the server lists the folder in.
TEST_F(CliVerifyTest, WhatOnlyTheDestinationHoldsIsLoggedInNameOrder) {
    const std::string copy = pair_->Dest().SharePath("backup") + "/data";
    const std::vector<std::string> extra{"q.txt", "B.txt", "z.txt", "a.txt", "M.txt", "c.txt", "y.txt", "K.txt"};
    for (const std::string& name : extra) ASSERT_TRUE(WriteTree(copy, {{name, "extra", kTimeNs}}));
    CliResult r = RunCli(RemoteJob(destAuth_, {"--verify"}));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string log = ReadFile(Trim(r.out));
    std::vector<std::string> sorted = extra;
    sorted.push_back("gone.txt");
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return FoldNameCase(a) < FoldNameCase(b);
    });
    size_t at = 0;
    for (const std::string& name : sorted) {
        const size_t found = log.find(Line(IDS_VERIFY_ONLY_AT_DEST, "\\\\127.0.0.3\\backup\\data\\" + name));
        ASSERT_NE(found, std::string::npos) << name << "\n" << log;
        EXPECT_GT(found, at) << name << " out of order\n" << log;
        at = found;
    }
}

TEST_F(CliVerifyTest, ACopyThatMatchesExitsZero) {
    // A share that holds nothing the copy refuses, copied and left alone.
    const std::string source = pair_->Source().SharePath("big");
    ASSERT_TRUE(WriteTree(source, {{"a.txt", "a", kTimeNs}, {"folder/b.txt", "b", kTimeNs}}, {"empty"}));
    std::vector<std::string> job{"--source-host", "127.0.0.2", "--share", "big", "--source-auth", sourceAuth_,
                                 "--dest-dir", dest_, "--log-folder", logs_};
    ASSERT_EQ(RunCli(job).exitCode, 0);
    job.push_back("--verify-content");
    CliResult r = RunCli(job);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = ReadFile(Trim(r.out));
    EXPECT_NE(log.find(LoadString(IDS_VERIFY_MATCH) + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" : 4\r\n"), std::string::npos) << log;  // bytes read: "a" and "b" on both sides
}

TEST_F(CliVerifyTest, ContentReadInParallelIsLoggedAsReadOneAfterAnother) {
    // Beside the planted differences: folders of files as the copy would leave them,
    // some changed in place with their time put back, and larger files whose reads end
    // after those of smaller ones queued behind them.
    const std::string source = pair_->Source().SharePath("data");
    const std::string copy = pair_->Dest().SharePath("backup") + "/data";
    std::vector<SampleFile> more;
    for (int folder = 0; folder < 3; ++folder)
        for (int i = 0; i < 40; ++i)
            more.push_back({"many" + std::to_string(folder) + "/f" + std::to_string(i) + ".bin",
                            std::string(i % 10 == 0 ? 2 << 20 : 64 + i, static_cast<char>('a' + i % 26)), kTimeNs});
    ASSERT_TRUE(WriteTree(source, more));
    ASSERT_TRUE(WriteTree(copy, more));
    std::vector<std::string> changed;
    for (int folder = 0; folder < 3; ++folder)
        for (int i : {0, 7, 21, 39}) {
            const std::string name = "many" + std::to_string(folder) + "/f" + std::to_string(i) + ".bin";
            ChangeOneByteKeepingTheTime(copy + "/" + name);
            changed.push_back("many" + std::to_string(folder) + "\\f" + std::to_string(i) + ".bin");
        }
    std::string logs[2];
    const char* parallel[2] = {"1", "8"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(parallel[k]);
        CliResult r = RunCli(RemoteJob(destAuth_, {"--verify-content", "--parallel", parallel[k]}));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        logs[k] = WithoutTimes(ReadFile(Trim(r.out)));
    }
    EXPECT_EQ(logs[0], logs[1]);
    const std::string src = "\\\\127.0.0.2\\data\\";
    for (const std::string& path : changed)
        EXPECT_NE(logs[1].find(Line(IDS_VERIFY_CONTENT, src + path)), std::string::npos) << path << "\n" << logs[1];
    EXPECT_NE(logs[1].find(Line(IDS_VERIFY_CONTENT, src + "inplace.bin")), std::string::npos) << logs[1];
}

}  // namespace
}  // namespace velunor::test
