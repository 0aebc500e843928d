// The Copy frame carries one file's request and the job's settings to a worker
// process: what arrives is what was sent, whatever is known of the destination.
// A setup frame may bring the bandwidth limit's schedule along.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "engine/workers/worker_protocol.h"
#include "engine/result_printing.h"

namespace velunor {
namespace {

using wire::Decode;
using wire::Encode;

// The three times are derived from one value but stay distinct: lastWrite 1000 gives 980, 990 and
// 1000. A time decoded into the wrong field therefore shows up in ExpectSameInfo.
platform::FileInfo Info(uint64_t size, platform::FileTime lastWrite, uint64_t fileId) {
    platform::FileInfo info;
    info.attributes = platform::kAttrArchive;
    info.size = size;
    info.times = {lastWrite - 20, lastWrite - 10, lastWrite};
    info.fileId = fileId;
    return info;
}

// Compares two optional infos field by field, so a failure names the field that differs. A plain
// FileInfo can be passed as well and converts to a filled optional. ASSERT_EQ returns only from
// this helper, so a calling test carries on with its next check after a mismatch here.
void ExpectSameInfo(const std::optional<platform::FileInfo>& got, const std::optional<platform::FileInfo>& sent) {
    ASSERT_EQ(got.has_value(), sent.has_value());
    // Past the assertion both sides agree on being empty, so an empty sent means an empty got and
    // there is nothing to dereference.
    if (!sent) return;
    EXPECT_EQ(got->attributes, sent->attributes);
    EXPECT_EQ(got->size, sent->size);
    EXPECT_EQ(got->times.creation, sent->times.creation);
    EXPECT_EQ(got->times.lastAccess, sent->times.lastAccess);
    EXPECT_EQ(got->times.lastWrite, sent->times.lastWrite);
    EXPECT_EQ(got->fileId, sent->fileId);
}

// Each case is encoded, decoded into a fresh message and compared through the message's own fields
// and queries. The same payload is then cut at every length and lengthened by a byte, which must
// both make Decode return false.
TEST(WorkerProtocol, ACopyArrivesAsSent) {
    struct Case {
        const char* what;
        std::optional<platform::FileInfo> source;
        platform::DestinationState destination;
        CopyOptions options;
    };
    // The source is either missing or filled, and the destination goes through its states:
    // unknown, absent, present, and listed with and without a side file. The two flags are set in
    // different cases, copyAcl in one and forceFullCopy in another, so a decoder that swapped them
    // would fail both. Options not named keep their defaults.
    const Case cases[] = {
        {"nothing known", std::nullopt, platform::DestinationState(), CopyOptions{}},
        {"known absent", Info(5, 1000, 7), platform::DestinationState::Absent(),
         {.copyAcl = true, .targetSystem = "nas02", .destRoot = "\\\\nas02\\backup"}},
        {"known present", Info(5, 1000, 7), platform::DestinationState::Present(Info(9, 2000, 8)),
         {.forceFullCopy = true, .targetSystem = "", .destRoot = "/srv/backup"}},
        {"listed absent, no side file", Info(5, 1000, 7), platform::DestinationState::Listed(std::nullopt, false),
         CopyOptions{}},
        {"listed absent beside a side file", Info(5, 1000, 7), platform::DestinationState::Listed(std::nullopt, true),
         CopyOptions{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkerCopy sent;
        sent.request.source = "\\\\?\\UNC\\nas01\\data\\a.txt";
        sent.request.destination = "\\\\?\\/srv/backup/a.txt";
        sent.request.sourceInfo = c.source;
        sent.request.destinationState = c.destination;
        sent.request.sideVariant = 3;
        sent.options = c.options;

        const std::string payload = Encode(sent);
        WorkerCopy got;
        // ASSERT rather than EXPECT: the comparisons below mean something only once the whole
        // frame has been read.
        ASSERT_TRUE(Decode(payload, got));
        EXPECT_EQ(got.request.source, sent.request.source);
        EXPECT_EQ(got.request.destination, sent.request.destination);
        ExpectSameInfo(got.request.sourceInfo, sent.request.sourceInfo);
        // The state is compared through its queries, with the case's own object as the yardstick.
        // The test thus requires both ends to answer alike without fixing here what each answer
        // is. ClearForNewFile is asked too, because the receiving side must reach the same
        // conclusion from what arrived.
        EXPECT_EQ(got.request.destinationState.Known(), c.destination.Known());
        ExpectSameInfo(got.request.destinationState.File(), c.destination.File());
        EXPECT_EQ(got.request.destinationState.SidesListed(), c.destination.SidesListed());
        EXPECT_EQ(got.request.destinationState.SideFileListed(), c.destination.SideFileListed());
        EXPECT_EQ(got.request.destinationState.ClearForNewFile(), c.destination.ClearForNewFile());
        EXPECT_EQ(got.request.sideVariant, 3u);
        EXPECT_EQ(got.options.forceFullCopy, c.options.forceFullCopy);
        EXPECT_EQ(got.options.copyAcl, c.options.copyAcl);
        EXPECT_EQ(got.options.targetSystem, c.options.targetSystem);
        EXPECT_EQ(got.options.destRoot, c.options.destRoot);

        // A frame cut short anywhere is refused, never half taken.
        for (size_t length = 0; length < payload.size(); ++length)
            EXPECT_FALSE(Decode(payload.substr(0, length), got)) << length;
        // A surplus byte is refused as firmly as a missing one: Decode accepts a payload only if
        // it is used up exactly. What got holds after a refusal is not looked at.
        EXPECT_FALSE(Decode(payload + "x", got));
    }
}

// A count's request and its reports: the folders in order, names in any script, and the
// counts whole.
TEST(WorkerProtocol, ACountAndItsReportsArriveAsSent) {
    // The empty last root checks that an empty text still counts as an entry: three roots go in
    // and three must come out, in the same order.
    const std::vector<std::string> roots{"\\\\?\\UNC\\nas\\総務", "\\\\?\\UNC\\nas\\data", ""};
    const std::string request = Encode(WorkerCount{roots, {}});
    WorkerCount gotRoots;
    ASSERT_TRUE(Decode(request, gotRoots));
    EXPECT_EQ(gotRoots.roots, roots);

    WorkerCounted sent;
    // Files and bytes are chosen too large for 32 bits. Narrowed to 32 bits, 5000000000 would
    // arrive as 705032704 and 1 << 50 as 0.
    sent.count = TreeCount{.files = 5000000000ULL, .bytes = 1ULL << 50, .folders = 7, .foldersNotListed = 2};
    sent.finished = true;
    const std::string report = Encode(sent);
    WorkerCounted got;
    ASSERT_TRUE(Decode(report, got));
    EXPECT_EQ(got.count.files, sent.count.files);
    EXPECT_EQ(got.count.bytes, sent.count.bytes);
    EXPECT_EQ(got.count.folders, 7u);
    EXPECT_EQ(got.count.foldersNotListed, 2u);
    EXPECT_TRUE(got.finished);

    // The loop runs from the empty payload to one byte short of the full one; the full length is
    // left out because it does decode. The streamed length tells which cut was wrongly accepted.
    for (size_t length = 0; length < request.size(); ++length)
        EXPECT_FALSE(Decode(request.substr(0, length), gotRoots)) << length;
    for (size_t length = 0; length < report.size(); ++length)
        EXPECT_FALSE(Decode(report.substr(0, length), got)) << length;
    EXPECT_FALSE(Decode(report + "x", got));
}

// A count leaves out what the job does: its patterns arrive as given, in order and in
// any script, for the worker to parse as the job did.
TEST(WorkerProtocol, ACountsExclusionPatternsArriveAsGiven) {
    // The patterns mix a plain name, one with a leading @, one with a slash in another script and
    // a wildcard. They must come back as the same strings, neither normalised nor reordered on the
    // way.
    const WorkerCount sent{{"\\\\?\\UNC\\nas\\総務"}, {"Thumbs.db", "@eaDir", "議事録/raw", "*.tmp"}};
    const std::string request = Encode(sent);
    WorkerCount got;
    ASSERT_TRUE(Decode(request, got));
    EXPECT_EQ(got.roots, sent.roots);
    EXPECT_EQ(got.excludePatterns, sent.excludePatterns);
    // Both requests have the same roots, so any difference in the bytes can come only from the
    // patterns.
    EXPECT_NE(request, Encode(WorkerCount{sent.roots, {}})) << "the patterns travel with the request";
    for (size_t length = 0; length < request.size(); ++length)
        EXPECT_FALSE(Decode(request.substr(0, length), got)) << length;
    EXPECT_FALSE(Decode(request + "x", got));
}

// A small file's copy tells no progress: its answer carries the bytes it moved.
TEST(WorkerProtocol, ACopysAnswerArrivesAsSentWithTheBytesMoved) {
    // The answers cover a success, a failure with dropped ACL entries and a failure that moved
    // nothing. 5ULL << 32 has all its low 32 bits clear, so a byte count narrowed to 32 bits would
    // arrive as 0. The failed step is not given in the braces and keeps its default.
    for (const WorkerDone& sent : {WorkerDone{CopyDone, 0, platform::kSuccess, 4096},
                                   WorkerDone{CopyAclError, 3, platform::kAccessDenied, 5ULL << 32},
                                   WorkerDone{CopyError, 0, platform::kStalled, 0}}) {
        SCOPED_TRACE(static_cast<int>(sent.result));
        const std::string payload = Encode(sent);
        WorkerDone got;
        ASSERT_TRUE(Decode(payload, got));
        EXPECT_EQ(got.result, sent.result);
        EXPECT_EQ(got.aclEntriesDropped, sent.aclEntriesDropped);
        EXPECT_EQ(got.failure, sent.failure);
        EXPECT_EQ(got.bytesMoved, sent.bytesMoved);
        EXPECT_EQ(got.failedStep, sent.failedStep);
        // Only the last byte (the failed step) may be missing: see below.
        for (size_t length = 0; length + 1 < payload.size(); ++length)
            EXPECT_FALSE(Decode(payload.substr(0, length), got)) << length;
        // The optional last byte does not loosen the other end: with the step present, one more
        // byte is still too many.
        EXPECT_FALSE(Decode(payload + "x", got));
    }
}

// The step of a failed copy comes last, so an answer without it (from a worker
// built before it was sent) still reads, as a step not told; a step this side
// does not know reads the same, and nothing else about the answer changes.
TEST(WorkerProtocol, ACopysFailedStepArrivesAndOlderOrNewerAnswersStillRead) {
    // Unknown is in the table as well, so a step sent as not told is checked beside the steps that
    // name something.
    const struct {
        const char* name;
        platform::CopyStep step;
    } steps[] = {{"read", platform::CopyStep::Read},         {"create", platform::CopyStep::Create},
                 {"write", platform::CopyStep::Write},       {"rename", platform::CopyStep::Rename},
                 {"times", platform::CopyStep::Times},       {"leftover", platform::CopyStep::Leftover},
                 {"not told", platform::CopyStep::Unknown}};
    for (const auto& c : steps) {
        SCOPED_TRACE(c.name);
        WorkerDone sent{CopyError, 0, platform::kAccessDenied, 123};
        sent.failedStep = c.step;
        WorkerDone got;
        ASSERT_TRUE(Decode(Encode(sent), got));
        EXPECT_EQ(got.failedStep, c.step);
        EXPECT_EQ(got.failure, platform::kAccessDenied);
    }

    WorkerDone sent{CopyError, 0, platform::kDiskFull, 77};
    sent.failedStep = platform::CopyStep::Write;
    const std::string payload = Encode(sent);
    WorkerDone got;
    got.failedStep = platform::CopyStep::Rename;  // what a reused answer held before
    // Removing one byte takes away exactly the step, since it is written last. Decode must succeed
    // and also reset the field: had it left it alone, the Rename set above would still be there.
    ASSERT_TRUE(Decode(payload.substr(0, payload.size() - 1), got));
    EXPECT_EQ(got.failedStep, platform::CopyStep::Unknown);
    EXPECT_EQ(got.result, CopyError);
    EXPECT_EQ(got.failure, platform::kDiskFull);
    EXPECT_EQ(got.bytesMoved, 77u);

    std::string newer = payload;
    // The last byte is the step, so overwriting it leaves the rest of the answer intact. The cast
    // keeps the bits 0xC8, which read as -56 where char is signed.
    newer.back() = static_cast<char>(200);
    ASSERT_TRUE(Decode(newer, got));
    EXPECT_EQ(got.failedStep, platform::CopyStep::Unknown);
    EXPECT_EQ(got.failure, platform::kDiskFull);
}

// The request is checked at its exact length, one byte longer and one byte shorter; only the first
// may read. The answers are cut at every length.
TEST(WorkerProtocol, AHashRequestAndItsAnswerArriveAsSent) {
    const std::string path = "\\\\?\\UNC\\nas01\\data\\報告書.txt";
    WorkerHash gotPath;
    const std::string request = Encode(WorkerHash{path});
    ASSERT_TRUE(Decode(request, gotPath));
    EXPECT_EQ(gotPath.path, path);
    EXPECT_FALSE(Decode(request + "x", gotPath));
    EXPECT_FALSE(Decode(request.substr(0, request.size() - 1), gotPath));

    // The eight bytes of the first hash all differ, so a lost or misplaced byte changes the value.
    // The aborted answer has no hash but a megabyte read, which shows that bytesRead must arrive
    // with a failure too.
    for (const WorkerHashDone& sent : {WorkerHashDone{platform::kSuccess, 0x0123456789abcdefULL, 5ULL << 32},
                                       WorkerHashDone{platform::kAccessDenied, 0, 0},
                                       WorkerHashDone{platform::kRequestAborted, 0, 1 << 20}}) {
        SCOPED_TRACE(sent.failure);
        const std::string payload = Encode(sent);
        WorkerHashDone got;
        ASSERT_TRUE(Decode(payload, got));
        EXPECT_EQ(got.failure, sent.failure);
        EXPECT_EQ(got.value, sent.value);
        EXPECT_EQ(got.bytesRead, sent.bytesRead);
        for (size_t length = 0; length < payload.size(); ++length)
            EXPECT_FALSE(Decode(payload.substr(0, length), got)) << length;
    }
}

TEST(WorkerProtocol, AListingAndItsAnswerArriveAsSent) {
    const std::string folder = "\\\\?\\UNC\\nas01\\data\\資料";
    WorkerList gotFolder;
    ASSERT_TRUE(Decode(Encode(WorkerList{folder}), gotFolder));
    EXPECT_EQ(gotFolder.folder, folder);

    WorkerListed full;
    full.entries = {{"報告書.txt", Info(5, 1000, 7)}, {"sub", Info(0, 2000, 8)}};
    // One entry is made a directory so that the two differ in attributes as well as in name, size,
    // times and ID.
    full.entries[1].info.attributes = platform::kAttrDirectory;
    // A full listing, a refused one without entries, and a default answer, which is an empty
    // folder's listing: no entries must still decode successfully.
    for (const WorkerListed& sent : {full, WorkerListed{platform::kAccessDenied, {}}, WorkerListed{}}) {
        SCOPED_TRACE(sent.failure);
        const std::string payload = Encode(sent);
        WorkerListed got;
        ASSERT_TRUE(Decode(payload, got));
        EXPECT_EQ(got.failure, sent.failure);
        // The sizes must match before the loop, which indexes both lists by the sent one's length.
        ASSERT_EQ(got.entries.size(), sent.entries.size());
        for (size_t i = 0; i < sent.entries.size(); ++i) {
            EXPECT_EQ(got.entries[i].name, sent.entries[i].name);
            ExpectSameInfo(got.entries[i].info, sent.entries[i].info);
        }
        for (size_t length = 0; length < payload.size(); ++length)
            EXPECT_FALSE(Decode(payload.substr(0, length), got)) << length;
        EXPECT_FALSE(Decode(payload + "x", got));
    }
}

// What a worker sends that does not read is refused whole, however its counts
// and lengths lie: nothing is read past the payload and no list grows past it.
TEST(WorkerProtocol, AnAnswerThatDoesNotReadIsRefused) {
    // Builds raw payload pieces with the protocol's own Writer, so the numbers have the byte
    // layout Decode expects and a refusal is due to their values.
    const auto u32 = [](uint32_t v) {
        wire::Writer w;
        w(v);
        return w.Take();
    };
    WorkerListed tooLong;
    // One entry over the limit. The entries are blank but really present, so this payload is
    // consistent in itself and only the limit can refuse it.
    tooLong.entries.resize(kMaxListedEntries + 1);
    // The hand-made payloads lie about their size: a count of 3 is followed by a single encoded
    // text, and a length of 4294967295 by three bytes. Decode has to check such numbers against
    // what remains before reading or reserving by them.
    const struct {
        const char* name;
        std::string payload;
        // Each case brings its own decoder because the message types differ. The lambdas capture
        // nothing, so they convert to this plain function pointer.
        bool (*decode)(const std::string&);
    } cases[] = {
        {"a listing of more entries than a worker may send", Encode(tooLong),
         [](const std::string& p) { WorkerListed m; return Decode(p, m); }},
        {"a listing whose count runs past its end", u32(0) + u32(3) + Encode(WorkerList{"a"}),
         [](const std::string& p) { WorkerListed m; return Decode(p, m); }},
        {"a text whose length runs past its end", u32(0xffffffffu) + "abc",
         [](const std::string& p) { WorkerHash m; return Decode(p, m); }},
        {"a set-up of four billion connections", u32(1000) + u32(0xffffffffu),
         [](const std::string& p) { WorkerSetup m; return Decode(p, m); }},
        {"an empty progress report", "",
         [](const std::string& p) { WorkerProgress m; return Decode(p, m); }},
        {"a count report with a byte too many", Encode(WorkerCounted{}) + "x",
         [](const std::string& p) { WorkerCounted m; return Decode(p, m); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.decode(c.payload));
    }
}

}  // namespace
}  // namespace velunor

namespace velunor {
namespace {

// A setup with a bandwidth limit carries its schedule: the worker's end takes the
// descriptor that came with the frame and maps the very schedule the owner made.
TEST(WorkerProtocol, ASetupWithALimitBringsItsScheduleAlong) {
    int ends[2];
    // Both ends live in this one process, and the test plays owner and worker in turn. The pair
    // has to be AF_UNIX, since only such a socket can pass a descriptor along with the bytes.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const auto limit = platform::SharedRateLimit::Create(2 << 20, 8);
    ASSERT_NE(limit, nullptr);
    {
        // The inner block ends both channels before the test closes the sockets they work on.
        FrameChannel owner(ends[0]);
        FrameChannel worker(ends[1]);
        WorkerSetup sent;
        sent.timeoutMs = 5000;
        sent.rateLimitId = limit->Schedule().id;
        // Both frames are sent before either is received, so the second may already be waiting
        // when the first is read. The descriptor must still be handed out with the first frame
        // alone.
        ASSERT_TRUE(owner.Send(FrameType::Setup, Encode(sent), limit->Descriptor()));
        // A frame without one takes none.
        ASSERT_TRUE(owner.Send(FrameType::Setup, Encode(WorkerSetup{})));

        FrameType type{};
        std::string payload;
        ASSERT_EQ(worker.Receive(5000, type, payload), FrameChannel::Received::Frame);
        WorkerSetup got;
        ASSERT_TRUE(Decode(payload, got));
        EXPECT_EQ(got.rateLimitId, limit->Schedule().id);
        // TakeDescriptor passes on the descriptor that arrived with the frame just received, so it
        // is called before the next Receive.
        const auto adopted = platform::SharedRateLimit::Adopt(worker.TakeDescriptor());
        ASSERT_NE(adopted, nullptr);
        EXPECT_EQ(adopted->Schedule().id, limit->Schedule().id);
        EXPECT_EQ(adopted->Schedule().sliceBytes, platform::RateSliceBytes(2 << 20, 8));
        // Equal IDs and slice sizes would also hold for a copied schedule. A value stored through
        // the worker's mapping and read through the owner's shows that both use the same memory.
        adopted->Schedule().freeAtNs.store(42);
        EXPECT_EQ(limit->Schedule().freeAtNs.load(), 42) << "one schedule, not a copy";

        ASSERT_EQ(worker.Receive(5000, type, payload), FrameChannel::Received::Frame);
        ASSERT_TRUE(Decode(payload, got));
        // got still held the limit's ID from the first frame, so 0 shows that Decode overwrote it.
        // An ID of 0 stands for a set-up without a limit.
        EXPECT_EQ(got.rateLimitId, 0u);
        // With no descriptor waiting the answer is -1, which also shows that the first one was
        // given out once and not kept.
        EXPECT_EQ(worker.TakeDescriptor(), -1);
    }
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
}  // namespace velunor
