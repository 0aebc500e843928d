// Folders listed ahead of the walk in worker processes: the walk takes exactly
// the folder's listing, a tree too small to pay for the processes starts none,
// and a folder let go is not handed out later.
#include "engine/walk/listing_prefetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace velunor {
namespace {

namespace fs = std::filesystem;

class ListingPrefetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("velunor-prefetch-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (size_t i = 0; i < ListingPrefetch::kStartWhenAhead + 6; ++i) {
            const fs::path folder = root_ / ("d" + std::to_string(i));
            fs::create_directories(folder / "inner");
            for (int f = 0; f < 3; ++f)
                std::ofstream(folder / ("f" + std::to_string(f) + ".txt")) << std::string(10 * (f + 1), 'x');
        }
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string Folder(size_t i) const { return "\\\\?\\" + (root_ / ("d" + std::to_string(i))).string(); }
    std::vector<std::string> AllFolders() const {
        std::vector<std::string> folders;
        for (size_t i = 0; i < ListingPrefetch::kStartWhenAhead + 6; ++i) folders.push_back(Folder(i));
        return folders;
    }

    fs::path root_;
};

// Asks for `folder` until a warm process has listed it (the first listings of a
// process that still connects are left to the walk).
std::optional<std::vector<platform::DirEntry>> TakeOnceListed(ListingPrefetch& prefetch, const std::string& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        prefetch.Ask({folder}, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (auto entries = prefetch.Take(folder)) return entries;
    }
    return std::nullopt;
}

TEST_F(ListingPrefetchTest, TheWalkTakesTheFoldersWholeListing) {
    CancelFlag stop{0};
    ListingPrefetch prefetch(2, {}, &stop);
    prefetch.Ask(AllFolders(), true);
    const auto entries = TakeOnceListed(prefetch, Folder(7));
    ASSERT_TRUE(entries.has_value()) << "no listing came from the worker processes";
    std::map<std::string, uint64_t> got;
    for (const auto& entry : *entries) {
        got[entry.name] = entry.IsDirectory() ? 0 : entry.info.size;
        EXPECT_EQ(entry.IsDirectory(), entry.name == "inner") << entry.name;
    }
    EXPECT_EQ(got, (std::map<std::string, uint64_t>{{"f0.txt", 10}, {"f1.txt", 20}, {"f2.txt", 30}, {"inner", 0}}));
    // Taken once: the next time the walk lists it itself.
    EXPECT_FALSE(prefetch.Take(Folder(7)).has_value());
}

TEST_F(ListingPrefetchTest, NothingIsFetchedWhereItCannotPay) {
    CancelFlag stop{0};
    const struct {
        const char* what;
        size_t folders;
        bool mayStart;
    } cases[] = {
        {"too few folders ahead", ListingPrefetch::kStartWhenAhead - 1, true},
        {"most files are being copied", ListingPrefetch::kStartWhenAhead + 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListingPrefetch prefetch(2, {}, &stop);
        std::vector<std::string> folders = AllFolders();
        folders.resize(c.folders);
        prefetch.Ask(folders, c.mayStart);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (const std::string& folder : folders) EXPECT_FALSE(prefetch.Take(folder).has_value()) << folder;
    }
    // Never asked for: listed by the walk.
    ListingPrefetch prefetch(2, {}, &stop);
    EXPECT_FALSE(prefetch.Take(Folder(1)).has_value());
}

TEST_F(ListingPrefetchTest, AFolderLetGoIsLeftToTheWalk) {
    CancelFlag stop{0};
    ListingPrefetch prefetch(2, {}, &stop);
    prefetch.Ask(AllFolders(), true);
    ASSERT_TRUE(TakeOnceListed(prefetch, Folder(3)).has_value());
    for (size_t i = 10; i < 20; ++i) prefetch.Forget(Folder(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (size_t i = 10; i < 20; ++i) EXPECT_FALSE(prefetch.Take(Folder(i)).has_value()) << i;
}

}  // namespace
}  // namespace velunor
