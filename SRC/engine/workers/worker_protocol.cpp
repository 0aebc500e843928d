#include "engine/workers/worker_protocol.h"

#include "platform/smb_protocol_range.h"
#include "platform/smb_session.h"

namespace velunor {

WorkerSetup CurrentWorkerSetup(uint32_t reconnectLimitMs,
                               const std::vector<std::pair<std::string, platform::Credentials>>& alsoConnections) {
    WorkerSetup setup;
    setup.connections = platform::ConnectionTable::Instance().Entries();
    setup.connections.insert(setup.connections.end(), alsoConnections.begin(), alsoConnections.end());
    setup.smb1Hosts = platform::Smb1PermittedHosts();
    setup.timeoutMs = platform::SmbSession::Instance().TimeoutMs();
    setup.reconnectLimitMs = reconnectLimitMs;
    setup.rateLimit = platform::CopyRateLimit();
    setup.rateLimitId = setup.rateLimit ? setup.rateLimit->Schedule().id : 0;
    return setup;
}

}  // namespace velunor
