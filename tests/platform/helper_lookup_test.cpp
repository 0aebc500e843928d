// Where a program finds its helpers: beside itself, then where an installation
// puts them (<prefix>/lib/velunor for <prefix>/bin), then in its build folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kProbe = fs::path(VELUNOR_BINARY_DIR) / "tests" / "velunor-helper-probe";

std::string FoundBy(const fs::path& program) {
    std::string out;
    if (FILE* pipe = popen(program.string().c_str(), "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

void PutExecutable(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, fs::perms::owner_all);
}

TEST(HelperLookupTest, BesideThenInstalledThenTheBuildFolder) {
    ASSERT_TRUE(fs::exists(kProbe)) << kProbe;
    const fs::path prefix = fs::temp_directory_path() / ("velunor_prefix_" + std::to_string(getpid()));
    fs::remove_all(prefix);
    fs::create_directories(prefix / "bin");
    const fs::path probe = prefix / "bin" / "velunor-helper-probe";
    fs::copy_file(kProbe, probe);
    const fs::path installed = prefix / "lib" / "velunor" / "velunor-file-worker";
    const fs::path beside = prefix / "bin" / "velunor-file-worker";

    // Nothing installed: the build folder's worker, which this test's build made.
    EXPECT_EQ(FoundBy(probe), (fs::path(VELUNOR_BINARY_DIR) / "velunor-file-worker").string());
    PutExecutable(installed);
    EXPECT_EQ(FoundBy(probe), (prefix / "bin" / ".." / "lib" / "velunor" / "velunor-file-worker").string());
    PutExecutable(beside);
    EXPECT_EQ(FoundBy(probe), beside.string());
    fs::remove_all(prefix);
}

}  // namespace
