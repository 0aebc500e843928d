#pragma once
// The platform services the engine and the connection operations use. They are
// the real ones unless a test installs others for its own scope.
#include "platform/file_system.h"
#include "platform/network_client.h"
#include "platform/security.h"

namespace velunor::platform {

FileSystem& Files();
NetworkClient& Network();
SecurityService& Security();
AccountLookup& Accounts();

// Services to install in place of the real ones; a null member keeps the real one.
struct ServiceSet {
    FileSystem* files = nullptr;
    NetworkClient* network = nullptr;
    SecurityService* security = nullptr;
    AccountLookup* accounts = nullptr;
};

// Installs other services for the lifetime of the object (tests with fakes).
// Not for use while a copy run is going on.
class ScopedServices {
public:
    explicit ScopedServices(const ServiceSet& services);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    ServiceSet previous_;
};

}  // namespace velunor::platform
