// Waiting for a host that went away: which failures are waited for, how long a
// host's outage lasts across requests, and what ends a wait early.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/reconnect.h"

namespace velunor::platform {
namespace {

// A request that fails with the given codes, one per call, then succeeds.
struct ScriptedRequest {
    std::vector<ErrorCode> failures;
    int calls = 0;
    ErrorCode operator()() {
        const size_t i = static_cast<size_t>(calls++);
        return i < failures.size() ? failures[i] : kSuccess;
    }
};

// The reconnect limit of the scopes below.
constexpr uint32_t kLimitMs = 600;

class ReconnectTest : public ::testing::Test {
protected:
    void SetUp() override { ForgetOutages(); }
    void TearDown() override { ForgetOutages(); }
};

struct WaitCase {
    const char* name;
    std::vector<ErrorCode> failures;
    ErrorCode expected;
    int calls;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

TEST_F(ReconnectTest, ConnectionFailuresAreWaitedForUnexplainedOnesTriedOnceMoreOthersNot) {
    const WaitCase cases[] = {
        {"AnswersAtOnce", {}, kSuccess, 1},
        {"BackAfterTwoRefusals", {kBadNetPath, kBadNetPath}, kSuccess, 3},
        {"BackAfterADroppedConnection", {kConnectionLost}, kSuccess, 2},
        {"AccessDeniedIsFinal", {kAccessDenied}, kAccessDenied, 1},
        {"AMissingFileIsFinal", {kFileNotFound}, kFileNotFound, 1},
        {"BackThenRefusesAccess", {kConnectionLost, kAccessDenied}, kAccessDenied, 2},
        {"AnUnexplainedFailureIsTriedOnceMore", {kGenericFailure}, kSuccess, 2},
        {"AnUnexplainedFailureTwiceStands", {kGenericFailure, kGenericFailure}, kGenericFailure, 2},
        {"UnexplainedThenADroppedConnectionIsWaitedFor", {kGenericFailure, kConnectionLost}, kSuccess, 3},
        {"BackThenUnexplainedOnce", {kConnectionLost, kGenericFailure}, kSuccess, 3},
    };
    std::atomic<int32_t> stop{0};
    ReconnectScope scope(&stop, {}, kLimitMs);
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetOutages();
        ScriptedRequest request{c.failures};
        EXPECT_EQ(WithReconnect("nas01", std::ref(request)), c.expected);
        EXPECT_EQ(request.calls, c.calls);
    }
}

TEST_F(ReconnectTest, OnlyARunsThreadsAndRemoteHostsWait) {
    ScriptedRequest outsideARun{{kBadNetPath}};
    EXPECT_EQ(WithReconnect("nas01", std::ref(outsideARun)), kBadNetPath);
    EXPECT_EQ(outsideARun.calls, 1);

    ScriptedRequest unexplainedOutsideARun{{kGenericFailure}};
    EXPECT_EQ(WithReconnect("nas01", std::ref(unexplainedOutsideARun)), kGenericFailure);
    EXPECT_EQ(unexplainedOutsideARun.calls, 1);

    ReconnectScope scope(nullptr, {}, kLimitMs);
    ScriptedRequest local{{kBadNetPath}};
    EXPECT_EQ(WithReconnect("", std::ref(local)), kBadNetPath);
    EXPECT_EQ(local.calls, 1);
}

TEST_F(ReconnectTest, AHostDownForTheWholeLimitCostsTheLimitOnce) {
    ReconnectScope scope(nullptr, {}, kLimitMs);
    ScriptedRequest first{std::vector<ErrorCode>(1000, kBadNetPath)};
    EXPECT_EQ(WithReconnect("nas01", std::ref(first)), kBadNetPath);
    EXPECT_GT(first.calls, 1);

    // The next file on the same dead host gets one try, not another wait.
    ScriptedRequest next{std::vector<ErrorCode>(1000, kBadNetPath)};
    EXPECT_EQ(WithReconnect("nas01", std::ref(next)), kBadNetPath);
    EXPECT_EQ(next.calls, 1);

    // Another host's outage is its own.
    ScriptedRequest other{{kBadNetPath}};
    EXPECT_EQ(WithReconnect("nas02", std::ref(other)), kSuccess);
    EXPECT_EQ(other.calls, 2);

    // Once the host answers, a later outage is waited for again.
    ScriptedRequest back{};
    EXPECT_EQ(WithReconnect("nas01", std::ref(back)), kSuccess);
    ScriptedRequest again{{kConnectionLost}};
    EXPECT_EQ(WithReconnect("nas01", std::ref(again)), kSuccess);
    EXPECT_EQ(again.calls, 2);
}

TEST_F(ReconnectTest, AStopEndsTheWaitAndWaitingTellsThatItIsAlive) {
    std::atomic<int32_t> stop{0};
    int aliveCalls = 0;
    ReconnectScope scope(
        &stop,
        [&] {
            // Told about once a second; the second time, the user stops the run.
            if (++aliveCalls == 2) stop = 1;
        },
        60 * 1000);
    ScriptedRequest request{std::vector<ErrorCode>(1000, kBadNetPath)};
    EXPECT_EQ(WithReconnect("nas01", std::ref(request)), kBadNetPath);
    EXPECT_EQ(aliveCalls, 2);
    EXPECT_GT(request.calls, 1);

    // A stop of the request's own ends its wait as well.
    stop = 0;
    aliveCalls = -1000;
    ForgetOutages();
    std::atomic<int32_t> fileStop{1};
    ScriptedRequest stopped{std::vector<ErrorCode>(1000, kConnectionLost)};
    EXPECT_EQ(WithReconnect("nas01", std::ref(stopped), &fileStop), kConnectionLost);
    EXPECT_EQ(stopped.calls, 1);
}

TEST(ConnectionErrors, DroppedConnectionsAreToldApartFromUnreachableHosts) {
    EXPECT_EQ(ErrorFromErrno(ECONNRESET), kBadNetPath);
    // A refusal keeps its own code (the user is told it), and is still waited out.
    EXPECT_EQ(ErrorFromErrno(ECONNREFUSED), kConnectionRefused);
    EXPECT_TRUE(IsConnectionFailure(kConnectionRefused));
    for (int err : {EHOSTUNREACH, ENETUNREACH, ETIMEDOUT, EHOSTDOWN}) EXPECT_EQ(ErrorFromErrno(err), kBadNetPath) << err;
    for (int err : {ECONNABORTED, EPIPE, ENOTCONN, ENETRESET, ESHUTDOWN})
        EXPECT_EQ(ErrorFromErrno(err), kConnectionLost) << err;
    EXPECT_TRUE(IsConnectionFailure(kConnectionLost));
    EXPECT_TRUE(IsConnectionFailure(kBadNetPath));
    EXPECT_FALSE(IsConnectionFailure(kAccessDenied));
    EXPECT_FALSE(IsConnectionFailure(kServerNotFound));
}

}  // namespace
}  // namespace velunor::platform
