// velunor-demo-hosts: the two test hosts with sample shares, for manual demos
// and scripts/run. Runs until SIGINT/SIGTERM, then stops the hosts.
//   velunor-demo-hosts [--state-dir DIR]
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "fixture/samba_fixture.h"

namespace {

namespace fs = std::filesystem;
using velunor::test::SambaPair;
using velunor::test::SambaPairOptions;
using velunor::test::SambaServer;

struct SampleFile {
    const char* path;  // relative to the share, '/'-separated
    const char* content;
};

// "読み取り専用.txt" and "隠しファイル.txt" are named again in main, which sets their DOS attributes; renaming
// one here means renaming it there too.
const SampleFile kGeneralAffairs[] = {
    {"議事録/2024年/第1回 定例会議.txt", "第1回 定例会議の議事録\n"},
    {"議事録/2024年/第2回 定例会議.txt", "第2回 定例会議の議事録\n"},
    {"議事録/2025年/キックオフ 🎉.txt", "新年度キックオフ\n"},
    {"規程/就業規則.txt", "就業規則 (抜粋)\n"},
    {"規程/旧版/就業規則 2019.txt", "旧版\n"},
    {"予算 計画 2025.csv", "部署,金額\n総務,1200000\n営業,3400000\n"},
    {"読み取り専用.txt", "この文書は読み取り専用です。\n"},
    {"隠しファイル.txt", "隠し属性のファイル\n"},
};
const SampleFile kSales[] = {
    {"顧客一覧.csv", "顧客名,担当\n株式会社サンプル,山田\n"},
    {"提案書/提案書 v2.txt", "提案書 第2版\n"},
    {"提案書/過去分/2023/提案書 v1.txt", "提案書 第1版\n"},
    {"見積 📄 2025-04.txt", "見積書\n"},
};
const SampleFile kPublic[] = {
    {"readme.txt", "Public share of NAS01.\n"},
    {"images/photo 01.jpg", "not really a photo\n"},
    {"docs/manual (draft).txt", "Manual draft\n"},
};
// A folder with no file below it. WriteTree creates only the parents of files, so these need a
// list of their own.
struct EmptyFolder {
    const char* share;
    const char* path;
};
const EmptyFolder kEmptyFolders[] = {
    {"総務", "空のフォルダ"}, {"営業資料", "提案書/下書き"}, {"public", "empty folder"}};

// Writes the files in order and stops at the first that fails, leaving the earlier ones in place.
// Parent folders are made on the way: "提案書/過去分/2023/提案書 v1.txt" creates three levels below the
// share.
bool WriteTree(const SambaServer& host, const std::string& share, const SampleFile* files, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        fs::path path = fs::path(host.SharePath(share)) / files[i].path;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary);
        out << files[i].content;
        // The error code of create_directories is not looked at: a missing parent shows here, as a
        // stream that could not open.
        if (!out) return false;
    }
    return true;
}

// Prints one "role-key: value" line per fact, such as "source-host: ...". The host must have at
// least one user, since the first one's credentials are shown.
void PrintHost(const char* role, SambaServer& host, const std::vector<std::string>& shares) {
    std::cout << role << "-host: " << host.Address() << " (" << host.NetbiosName() << ")\n";
    std::cout << role << "-user: " << host.Users().front().name << "\n";
    std::cout << role << "-password: " << host.Users().front().password << "\n";
    std::cout << role << "-shares:";
    for (const auto& s : shares) std::cout << " " << s;
    std::cout << "\n";
}

int Usage() {
    std::cerr << "usage: velunor-demo-hosts [--state-dir DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    SambaPairOptions options;
    for (int i = 1; i < argc; ++i) {
        // A trailing "--state-dir" without a value fails the second test and ends in the usage
        // message with exit code 2. If the option is repeated, the last value wins.
        if (std::strcmp(argv[i], "--state-dir") == 0 && i + 1 < argc) {
            options.stateRoot = argv[++i];
        } else {
            return Usage();
        }
    }
    // Signals are taken by sigwait below; the servers get the default mask back.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, sig);
    // Blocked before the hosts start, so a signal that arrives during startup stays pending until
    // sigwait instead of killing the process with the hosts half up.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const std::vector<std::string> sourceShares{"総務", "営業資料", "public"};
    const std::vector<std::string> destShares{"backup", "移行先"};
    options.sourceShares.clear();
    for (const auto& s : sourceShares) options.sourceShares.push_back({s, "", ""});
    options.destShares.clear();
    for (const auto& s : destShares) options.destShares.push_back({s, "", ""});

    auto pair = SambaPair::Start(options);
    if (!pair) {
        std::cerr << "velunor-demo-hosts: the hosts did not start\n";
        return 1;
    }
    SambaServer& nas = pair->Source();
    // The first failure skips the remaining shares, and ok then stays false through the steps
    // below.
    bool ok = WriteTree(nas, "総務", kGeneralAffairs, std::size(kGeneralAffairs)) &&
              WriteTree(nas, "営業資料", kSales, std::size(kSales)) &&
              WriteTree(nas, "public", kPublic, std::size(kPublic));
    for (const EmptyFolder& folder : kEmptyFolders) {
        std::error_code ec;
        fs::create_directories(fs::path(nas.SharePath(folder.share)) / folder.path, ec);
        // Tests the error code, not the return value, which is also false when the folder already
        // exists.
        ok = ok && !ec;
    }
    // Attributes come last because the files must exist first.
    ok = ok && nas.SetDosAttributes("総務", "読み取り専用.txt", "+r") &&
         nas.SetDosAttributes("総務", "隠しファイル.txt", "+h");
    if (!ok) {
        std::cerr << "velunor-demo-hosts: the sample trees could not be written\n";
        return 1;
    }

    std::cout << "state-dir: " << pair->TempRoot() << "\n";
    PrintHost("source", nas, sourceShares);
    PrintHost("dest", pair->Dest(), destShares);
    // endl flushes, so a script reading through a pipe sees "ready" and every line before it at
    // once.
    std::cout << "ready" << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    std::cout << "stopping (" << strsignal(received) << ")" << std::endl;
    // The signals are still blocked here, so a second Ctrl+C cannot cut the shutdown short.
    pair.reset();
    return 0;
}
