#pragma once
// The platform services the engine and the connection operations use. They are
// the real ones unless a test installs others for its own scope.
#include "platform/file_system.h"
#include "platform/network_client.h"

namespace velunor::platform {

FileSystem& Files();
NetworkClient& Network();

// Installs other services for the lifetime of the object (tests with fakes).
// Not for use while a copy run is going on.
class ScopedServices {
public:
    ScopedServices(FileSystem* files, NetworkClient* network);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    FileSystem* previousFiles_;
    NetworkClient* previousNetwork_;
};

}  // namespace velunor::platform
