// POSTs through libcurl to a scripted server in a network of the test's own.
#include <gtest/gtest.h>

#include <map>

#include "net/http_post_batch.h"
#include "net/netns_lab.h"
#include "net/wsd_responder.h"

namespace velunor::test {
namespace {

// Bound by the scripted server inside the leaf namespace and handed to AddLeaf as that leaf's
// address, so the two must stay the same.
constexpr const char* kServer = "10.231.0.2";

std::string At(const std::string& path) { return std::string("http://") + kServer + ":8080" + path; }

class HttpPostBatchTest : public ::testing::Test {
protected:
    // Without root the skip leaves lab_ and host_ null and the test body does not run. Otherwise
    // the lab comes first, since the leaf is joined to its hub.
    void SetUp() override {
        if (!CanCreateNamespaces()) GTEST_SKIP() << "network namespaces need root";
        lab_ = NetnsLab::Create();
        ASSERT_TRUE(lab_);
        host_ = lab_->AddLeaf(kServer);
        ASSERT_TRUE(host_);
    }
    // Stops the server while the leaf it was started in still exists; lab_ goes later, with the
    // fixture. After a skip server_ is null and the reset does nothing.
    void TearDown() override { server_.reset(); }

    std::unique_ptr<NetnsLab> lab_;
    // Borrowed from lab_, which owns the leaf; valid only as long as lab_ is.
    NamespaceThread* host_ = nullptr;
    std::unique_ptr<ScriptedHttpServer> server_;
};

TEST_F(HttpPostBatchTest, OnlyCompleteSmallAnswersWithoutRedirects) {
    // The chunked answer carries 2 + 3 bytes, "he" and "llo", and must come out joined as "hello".
    // The large body has 1025 bytes, one more than the 1024 given to the batch below.
    server_ = ScriptedHttpServer::Start(
        *host_, kServer, 8080,
        {{"/plain", HttpBehaviour::Metadata, "hello"},
         {"/chunked", HttpBehaviour::Raw,
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n2\r\nhe\r\n3\r\nllo\r\n0\r\n\r\n"},
         {"/redirect", HttpBehaviour::Raw,
          "HTTP/1.1 302 Found\r\nLocation: " + At("/plain") + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
         {"/missing", HttpBehaviour::Raw, "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nhello"},
         {"/large", HttpBehaviour::Metadata, std::string(1025, 'x')},
         {"/endless", HttpBehaviour::Endless, ""},
         {"/badchunk", HttpBehaviour::Raw, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n"}});
    ASSERT_TRUE(server_);
    const std::vector<std::string> paths{"/plain", "/chunked", "/redirect", "/missing", "/large", "/endless",
                                         "/badchunk"};
    std::map<std::string, std::pair<bool, std::string>> results;
    // The server's address exists only in the lab's network, so the batch has to run on the hub's
    // thread to reach it.
    lab_->Hub().Run([&] {
        HttpPostBatch batch("application/soap+xml", {4, 1024});
        // The tag is the index into paths, which lets the callback find the path whatever order
        // the answers come in.
        for (std::size_t i = 0; i < paths.size(); ++i) batch.Add(i, At(paths[i]), "<request/>");
        batch.Run(HttpPostBatch::Clock::now() + std::chrono::seconds(20),
                  [&](std::size_t tag, bool ok, const std::string& body) {
                      // Checked before the assignment, because the map would silently overwrite a
                      // first report with a second.
                      EXPECT_EQ(results.count(paths[tag]), 0u) << "reported twice: " << paths[tag];
                      // The body of a failed request is dropped, so the comparison depends on the
                      // ok flag alone and not on how much had arrived.
                      results[paths[tag]] = {ok, ok ? body : ""};
                  });
    });
    const std::map<std::string, std::pair<bool, std::string>> expected{
        {"/plain", {true, "hello"}},    {"/chunked", {true, "hello"}}, {"/redirect", {false, ""}},
        {"/missing", {false, ""}},      {"/large", {false, ""}},       {"/endless", {false, ""}},
        {"/badchunk", {false, ""}}};
    // Comparing whole maps also catches a path that was never reported.
    EXPECT_EQ(results, expected);
    // The redirect was not followed: one request per path.
    EXPECT_EQ(server_->RequestsReceived(), static_cast<int>(paths.size()));
}

TEST_F(HttpPostBatchTest, ServersThatNeverAnswerEndAtTheOneDeadlineWithFewInFlight) {
    server_ = ScriptedHttpServer::Start(*host_, kServer, 8080, {});  // every path is silent
    ASSERT_TRUE(server_);
    std::size_t failed = 0;
    lab_->Hub().Run([&] {
        HttpPostBatch batch("application/soap+xml", {4, 1024});
        for (std::size_t i = 0; i < 20; ++i) batch.Add(i, At("/silent/" + std::to_string(i)), "<request/>");
        // A deadline that every request outlives; the batch returns when it comes.
        batch.Run(HttpPostBatch::Clock::now() + std::chrono::milliseconds(1500),
                  [&](std::size_t, bool ok, const std::string&) { failed += ok ? 0 : 1; });
    });
    // With four slots taken until the deadline, the other 16 requests never start, yet they too
    // must be reported as failed, giving 20.
    EXPECT_EQ(failed, 20u);
    // No slot ever came free, so no more than four requests ever reached the server.
    EXPECT_GT(server_->RequestsReceived(), 0);
    EXPECT_LE(server_->RequestsReceived(), 4);
}

}  // namespace
}  // namespace velunor::test
