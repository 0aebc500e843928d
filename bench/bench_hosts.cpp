// velunor-bench-hosts: data sets and servers for the benchmarks.
//   velunor-bench-hosts make-tree DIR FILES FOLDERS BYTES   writes FILES files of BYTES
//                                                           bytes spread over FOLDERS folders
//   velunor-bench-hosts serve [--request-log] --source-share NAME=DIR... --dest-share NAME=DIR...
//                                                           runs the two test hosts on those
//                                                           folders until SIGINT/SIGTERM;
//                                                           --request-log has each server log
//                                                           every SMB2 request it dispatches
//                                                           (prints their state folders)
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fixture/client_home.h"
#include "fixture/samba_fixture.h"

namespace {

namespace fs = std::filesystem;
using velunor::test::SambaPair;
using velunor::test::SambaPairOptions;
using velunor::test::SambaShare;

int Usage() {
    std::cerr << "usage: velunor-bench-hosts make-tree DIR FILES FOLDERS BYTES\n"
                 "       velunor-bench-hosts serve [--request-log] --source-share NAME=DIR... --dest-share NAME=DIR...\n";
    return 64;
}

int MakeTree(const std::string& root, long files, long folders, long bytes) {
    if (files < 0 || folders < 1 || bytes < 0) return Usage();
    std::string content(static_cast<size_t>(bytes), '\0');
    unsigned state = 12345;
    for (auto& c : content) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
    for (long d = 0; d < folders; ++d) {
        fs::path folder = fs::path(root) / ("folder" + std::to_string(d));
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return 1;
        ::chmod(folder.c_str(), 0777);
    }
    for (long i = 0; i < files; ++i) {
        fs::path path = fs::path(root) / ("folder" + std::to_string(i % folders)) / ("file" + std::to_string(i) + ".dat");
        std::ofstream out(path, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) return 1;
        out.close();
        ::chmod(path.c_str(), 0666);
    }
    ::chmod(root.c_str(), 0777);
    return 0;
}

bool ParseShare(const char* text, SambaShare& out) {
    const char* eq = std::strchr(text, '=');
    if (!eq || eq == text || !eq[1]) return false;
    out = SambaShare{std::string(text, eq), std::string(eq + 1), ""};
    return true;
}

int Serve(int argc, char** argv) {
    SambaPairOptions options;
    options.sourceShares.clear();
    options.destShares.clear();
    bool requestLog = false;
    for (int i = 0; i < argc; ++i) {
        SambaShare share;
        if (std::strcmp(argv[i], "--request-log") == 0) {
            requestLog = true;
            continue;
        }
        if (i + 1 < argc && std::strcmp(argv[i], "--source-share") == 0 && ParseShare(argv[i + 1], share)) {
            options.sourceShares.push_back(share);
        } else if (i + 1 < argc && std::strcmp(argv[i], "--dest-share") == 0 && ParseShare(argv[i + 1], share)) {
            options.destShares.push_back(share);
        } else {
            return Usage();
        }
        ++i;
    }
    if (options.sourceShares.empty() || options.destShares.empty()) return Usage();
    if (requestLog) {
        // What a run asks of each server, by operation, is then in its log folder.
        options.sourceExtraGlobalConfig = "log level = 1 smb2:10\n";
        options.destExtraGlobalConfig = "log level = 1 smb2:10\n";
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, sig);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto pair = SambaPair::Start(options);
    if (!pair) {
        std::cerr << "velunor-bench-hosts: the hosts did not start\n";
        return 1;
    }
    std::cout << "client-home: " << velunor::test::PrepareClientHome() << "\n";
    if (requestLog) {
        std::cout << "source-log: " << pair->Source().StateDir() << "/log\n";
        std::cout << "dest-log: " << pair->Dest().StateDir() << "/log\n";
    }
    std::cout << "ready" << std::endl;
    int received = 0;
    sigwait(&stopSignals, &received);
    pair.reset();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "make-tree") == 0 && argc == 6)
        return MakeTree(argv[2], std::atol(argv[3]), std::atol(argv[4]), std::atol(argv[5]));
    if (argc >= 2 && std::strcmp(argv[1], "serve") == 0) return Serve(argc - 2, argv + 2);
    return Usage();
}
