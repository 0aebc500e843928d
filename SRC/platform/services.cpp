#include "platform/services.h"

#include <atomic>

#include "platform/real_file_system.h"

namespace velunor::platform {

namespace {
std::atomic<FileSystem*> installedFiles{nullptr};
std::atomic<NetworkClient*> installedNetwork{nullptr};
}  // namespace

FileSystem& Files() {
    auto* files = installedFiles.load();
    return files ? *files : RealFileSystem();
}

NetworkClient& Network() {
    auto* network = installedNetwork.load();
    return network ? *network : SmbNetworkClient();
}

ScopedServices::ScopedServices(FileSystem* files, NetworkClient* network)
    : previousFiles_(installedFiles.exchange(files)),
      previousNetwork_(installedNetwork.exchange(network)) {}

ScopedServices::~ScopedServices() {
    installedFiles.store(previousFiles_);
    installedNetwork.store(previousNetwork_);
}

}  // namespace velunor::platform
