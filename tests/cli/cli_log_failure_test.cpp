// Log folders that fail: velunor-cli must not claim a summary log it did not
// write. A full disk loses lines during the run; a folder path so long that the
// log names do not fit is refused before copying.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "cli/cli_job_fixture.h"
#include "cli/cli_process.h"
#include "log/log_format.h"
#include "log/log_time.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

// A folder below `base` whose path is exactly `length` bytes long.
std::string DeepFolder(const std::string& base, size_t length) {
    std::string path = base;
    while (path.size() < length) {
        size_t room = length - path.size() - 1;  // bytes left after the next "/"
        size_t part = std::min<size_t>(room, 200);
        if (room - part == 1) --part;  // never leave room for a "/" alone
        path += "/" + std::string(part, 'd');
    }
    fs::create_directories(path);
    return path;
}

// Runs velunor-cli in a mount namespace of its own in which the log folder is a
// small tmpfs already filled to the last byte: files can still be created there
// (so the writability probe passes), but no line fits.
std::vector<std::string> FullDiskWrapper(const std::string& logFolder) {
    return {"unshare", "--mount", "--propagation", "private", "sh", "-c",
            "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 99; "
            "head -c 1048576 /dev/zero > \"$0/filler\" 2>/dev/null; exec \"$@\"",
            logFolder};
}

// The result log of a run that starts now (or in the next minute) is a full
// disk; its summary log is an ordinary file.
std::string FullResultLog(const std::string& logFolder) {
    const LogTime now = CurrentLogTime();
    for (LogTime start : {now, now + 60})
        fs::create_symlink("/dev/full", logFolder + "/velunor_" + RunStamp(start) + ".log");
    return logFolder;
}

struct LogFolderCase {
    const char* label;
    // Sets the test up; returns the log folder and fills `wrapper` when needed.
    std::function<std::string(CliCopyTest&, std::vector<std::string>& wrapper)> setUp;
    int exitCode;
    std::vector<std::string> onStderr;
    bool copies;          // the data reaches the destination
    bool summaryOnStdout;  // stdout names a summary log that exists
};

void PrintTo(const LogFolderCase& c, std::ostream* os) { *os << c.label; }

class CliLogFolderTest : public CliCopyTest, public ::testing::WithParamInterface<LogFolderCase> {};

TEST_P(CliLogFolderTest, SaysWhatTheLogLost) {
    const LogFolderCase& c = GetParam();
    std::vector<std::string> wrapper;
    const std::string folder = c.setUp(*this, wrapper);
    auto args = LocalJob();
    args.back() = folder;  // the value of --log-folder
    CliResult r = RunCli(args, 120000, wrapper);
    ASSERT_NE(r.exitCode, 99) << "cannot mount a tmpfs: " << r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    for (const std::string& text : c.onStderr) EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    EXPECT_EQ(fs::exists(dest_ + "/data/readme.txt"), c.copies);
    if (c.summaryOnStdout) {
        ASSERT_FALSE(r.out.empty());
        EXPECT_FALSE(ReadFile(Trim(r.out)).empty()) << r.out;
    } else {
        EXPECT_EQ(r.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliLogFolderTest,
    ::testing::Values(
        LogFolderCase{"FullDisk",
                      [](CliCopyTest& t, std::vector<std::string>& wrapper) {
                          wrapper = FullDiskWrapper(t.logs_);
                          return t.logs_;
                      },
                      1,
                      {"lines were lost", "_summary.log was not written"},
                      true,
                      false},
        LogFolderCase{"ResultLogFull",
                      [](CliCopyTest& t, std::vector<std::string>&) { return FullResultLog(t.logs_); },
                      0,
                      {"lines were lost"},
                      true,
                      true},
        // The probe's own name would still fit here; the log names do not.
        LogFolderCase{"PathLeavesNoRoomForTheLogNames",
                      [](CliCopyTest& t, std::vector<std::string>&) { return DeepFolder(t.logs_, 4075); },
                      3,
                      {LoadString(IDS_ERR_LOG_NOT_WRITABLE)},
                      false,
                      false},
        LogFolderCase{"LongPathWithRoomForTheLogNames",
                      [](CliCopyTest& t, std::vector<std::string>&) { return DeepFolder(t.logs_, 4000); },
                      0,
                      {},
                      true,
                      true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velunor::test
