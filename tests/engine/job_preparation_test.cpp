// The checks before a job and the passes of a checked job, through a scripted front
// end: what is asked in which order, what a front end's answer changes, and what each
// pass's record holds. Local destinations only: no server is needed to reach them.
#include "engine/job/job_preparation.h"
#include "engine/job/job_run.h"
#include "platform/services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velunor {
namespace {

namespace fs = std::filesystem;

// Plays the front end for PrepareJob. Each callback that asks something or reports a refusal
// appends a fixed text to `asked`, so comparing one vector shows which calls came, in which order,
// and that no others did. The bool members are the answers and must be set before the call. The
// four queries that merely return a setting (ChecksLocalFolder, CopiesAfterAccessChecks,
// AnswersYesUnasked, AsksAboutNonEmptyDestination) leave no entry, so `asked` cannot show whether
// they were called.
class ScriptedQuestions : public JobQuestions {
public:
    std::vector<std::string> asked;
    bool sourcesPass = true;
    bool dropAllSources = false;
    bool checksLocalFolder = true;
    bool copies = true;
    bool asksForPreview = true;
    // Starts as no, unlike the other two yes-or-no answers: a test with a file at the destination
    // has to set it to get past that question.
    bool nonEmptyAnswer = false;
    bool waitAnswer = true;
    bool mirrorAnswer = true;
    int64_t waitedFor = 0;

    bool ConfirmMirror() override {
        asked.push_back("mirror");
        return mirrorAnswer;
    }
    void Refused(JobRefusal why) override {
        // Every reason but the two named ends up as "no shares", so a JobRefusal value added later
        // would show under that text until it gets a branch here.
        asked.push_back(why == JobRefusal::SameHost               ? "refused: same host"
                        : why == JobRefusal::LogFolderNotWritable ? "refused: log folder"
                                                                  : "refused: no shares");
    }
    void DestinationInUse(const ClaimHolder& holder) override { asked.push_back("in use: " + holder.host); }
    // The two switches are independent. dropAllSources empties the list but still returns
    // sourcesPass, true by default, which reaches the "no shares" refusal; sourcesPass = false
    // leaves the list alone and refuses outright. The names are copied to `skipped` before clear()
    // destroys the shares they come from.
    bool CheckSourceAccess(std::vector<CShare>& sources, std::vector<std::string>& skipped) override {
        asked.push_back("source access");
        if (dropAllSources) {
            for (const CShare& share : sources) skipped.push_back(share.GetRemoteName());
            sources.clear();
        }
        return sourcesPass;
    }
    bool CheckDestinationAccess(CShare&) override {
        asked.push_back("destination access");
        return true;
    }
    bool ChecksLocalFolder() const override { return checksLocalFolder; }
    // The folder is part of the entry, so a test also pins which path was refused. Any state but
    // Missing is logged as "other".
    void LocalFolderRefused(const std::string& folder, LocalFolderState state, int) override {
        asked.push_back(std::string("local folder: ") + (state == LocalFolderState::Missing ? "missing" : "other") +
                        " " + folder);
    }
    bool CopiesAfterAccessChecks() const override { return copies; }
    bool AnswersYesUnasked() const override { return false; }
    bool ConfirmOwnerRight(const CShare&) override {
        asked.push_back("owner right");
        return true;
    }
    // A real copy gets true whatever asksForPreview holds; the switch matters for a preview alone.
    bool AsksAboutNonEmptyDestination(bool preview) const override { return !preview || asksForPreview; }
    bool ConfirmNonEmptyDestination() override {
        asked.push_back("non-empty");
        return nonEmptyAnswer;
    }
    bool WaitForSchedule(int64_t scheduledTime) override {
        asked.push_back("schedule");
        // Kept before the answer is returned, so the time can be checked even when the wait is
        // given up.
        waitedFor = scheduledTime;
        return waitAnswer;
    }
};

// Gives each test a job from one share to a local folder, in a directory tree named after the test
// so that tests do not meet in the same folders. GoogleTest builds a new fixture object per test,
// so nothing in the members carries over from one test to the next.
class JobPreparationTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("velunor-job-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a run that ended before TearDown may have left; an old held.txt would make
        // the destination count as non-empty.
        fs::remove_all(root_);
        fs::create_directories(root_ / "logs");
        fs::create_directories(root_ / "dest");
        job_.sourceHost = "127.0.0.2";
        job_.sources.push_back(MakeShare("127.0.0.2", "data", "user", "pass"));
        // destHost and destShare stay unset, which makes this local folder the destination; tests
        // that want a share set them.
        job_.destDir = (root_ / "dest").string();
        job_.logFolder = (root_ / "logs").string() + "/";
    }
    void TearDown() override { fs::remove_all(root_); }

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next line of a test runs.
    void PutFileAtDestination() { std::ofstream(root_ / "dest" / "held.txt") << "x"; }

    // Works on the fixture's own members, so a second call in one test adds to the same `asked`
    // list unless questions_ is replaced first.
    JobCheckResult Prepare() { return PrepareJob(job_, questions_, prepared_); }

    fs::path root_;
    JobDescription job_;
    ScriptedQuestions questions_;
    PreparedJob prepared_;
};

TEST_F(JobPreparationTest, TheSameHostOnBothSidesIsRefusedBeforeAnythingIsAsked) {
    job_.destHost = "127.0.0.2";
    job_.destShare = "copy";
    EXPECT_EQ(Prepare(), JobCheckResult::Refused);
    EXPECT_EQ(questions_.asked, std::vector<std::string>{"refused: same host"});
}

TEST_F(JobPreparationTest, ALogFolderThatTakesNoFileIsRefusedBeforeTheSourcesAreChecked) {
    // The parent is missing too, so creating just the last folder would not make this path usable.
    job_.logFolder = (root_ / "no-such-folder" / "below").string() + "/";
    EXPECT_EQ(Prepare(), JobCheckResult::Refused);
    EXPECT_EQ(questions_.asked, std::vector<std::string>{"refused: log folder"});
}

TEST_F(JobPreparationTest, ASourceCheckThatLeavesNoShareRefusesTheJobAndKeepsTheSkippedNames) {
    questions_.dropAllSources = true;
    EXPECT_EQ(Prepare(), JobCheckResult::Refused);
    EXPECT_EQ(questions_.asked, (std::vector<std::string>{"source access", "refused: no shares"}));
    // The skipped names land in the job that was passed in, not in PreparedJob: PrepareJob changes
    // its job.
    EXPECT_EQ(job_.skippedShares, std::vector<std::string>{"\\\\127.0.0.2\\data"});
}

TEST_F(JobPreparationTest, ARefusedSourceCheckEndsTheChecksWithoutAnotherWord) {
    questions_.sourcesPass = false;
    // Bait: had the checks gone on, this file would have brought the "non-empty" question into the
    // list.
    PutFileAtDestination();
    EXPECT_EQ(Prepare(), JobCheckResult::Refused);
    EXPECT_EQ(questions_.asked, std::vector<std::string>{"source access"});
}

TEST_F(JobPreparationTest, AMissingLocalFolderIsRefusedOnlyByAFrontEndThatChecksIt) {
    job_.destDir = (root_ / "missing").string();
    EXPECT_EQ(Prepare(), JobCheckResult::Refused);
    EXPECT_EQ(questions_.asked, (std::vector<std::string>{"source access", "local folder: missing " + job_.destDir}));

    // A folder that cannot be listed is then one that may hold files.
    ScriptedQuestions trusting;
    trusting.checksLocalFolder = false;
    trusting.nonEmptyAnswer = true;
    PreparedJob prepared;
    EXPECT_EQ(PrepareJob(job_, trusting, prepared), JobCheckResult::Copy);
    EXPECT_EQ(trusting.asked, (std::vector<std::string>{"source access", "non-empty"}));
}

TEST_F(JobPreparationTest, ADestinationAnotherRunHoldsRefusesACopyAndAPreviewBeforeAnyQuestion) {
    std::unique_ptr<platform::FolderClaim> other;
    std::string holderText;
    // The claim lasts as long as the object in `other`, until the reset further down. Its text is
    // made of key=value lines, and the host line is what comes back as "in use: cron-box".
    ASSERT_EQ(platform::ClaimFolder(job_.destDir, "started=2027-01-04 06:00:00\nhost=cron-box\nprocess=7\n", other,
                                    holderText),
              platform::ClaimState::Taken);
    EXPECT_EQ(Prepare(), JobCheckResult::Refused);
    EXPECT_EQ(questions_.asked, (std::vector<std::string>{"source access", "in use: cron-box"}));
    EXPECT_EQ(prepared_.claim, nullptr);

    ScriptedQuestions previewing;
    job_.preview = true;
    PreparedJob preview;
    EXPECT_EQ(PrepareJob(job_, previewing, preview), JobCheckResult::Refused);
    EXPECT_EQ(previewing.asked, (std::vector<std::string>{"source access", "in use: cron-box"}));

    // Once the other run has let go, the copy takes the destination for itself.
    other.reset();
    job_.preview = false;
    ScriptedQuestions afterwards;
    PreparedJob prepared;
    EXPECT_EQ(PrepareJob(job_, afterwards, prepared), JobCheckResult::Copy);
    EXPECT_NE(prepared.claim, nullptr);
    // `prepared` must still be alive here, since it owns the claim being looked at. The call also
    // refills holderText, and the process number below tells this run's claim from the first one,
    // which said process=7.
    EXPECT_EQ(platform::LookAtClaim(job_.destDir, holderText), platform::ClaimState::Held);
    EXPECT_EQ(ClaimHolderOf(holderText).process, std::to_string(::getpid()));
}

TEST_F(JobPreparationTest, AMirrorIsConfirmedFirstAndANoRunsNothing) {
    job_.mirror = true;
    PutFileAtDestination();
    questions_.mirrorAnswer = false;
    EXPECT_EQ(Prepare(), JobCheckResult::Refused);
    EXPECT_EQ(questions_.asked, std::vector<std::string>{"mirror"});
    EXPECT_EQ(prepared_.claim, nullptr);

    ScriptedQuestions yes;
    // The yes to the mirror does not cover the files already there: that question still comes, and
    // its default no would refuse the job.
    yes.nonEmptyAnswer = true;
    PreparedJob prepared;
    EXPECT_EQ(PrepareJob(job_, yes, prepared), JobCheckResult::Copy);
    EXPECT_EQ(yes.asked, (std::vector<std::string>{"mirror", "source access", "non-empty"}));

    // A preview removes nothing: nothing to confirm.
    prepared.claim.reset();
    job_.preview = true;
    ScriptedQuestions previewing;
    previewing.nonEmptyAnswer = true;
    PreparedJob preview;
    EXPECT_EQ(PrepareJob(job_, previewing, preview), JobCheckResult::Copy);
    EXPECT_EQ(previewing.asked, (std::vector<std::string>{"source access", "non-empty"}));
}

TEST(ClaimHolderTest, TheClaimTextNamesTheMachineAndProcessItWasWrittenBy) {
    // Zeroed, with one byte less offered to gethostname, so the name ends in a null even if it is
    // cut short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const ClaimHolder holder = ClaimHolderOf(OwnClaimText());
    EXPECT_EQ(holder.host, host);
    EXPECT_EQ(holder.process, std::to_string(::getpid()));
    // The time differs on each run, so just its length is compared: 10 characters of date, a space
    // and 8 of time make 19.
    EXPECT_EQ(holder.started.size(), std::string("2027-01-04 06:00:00").size()) << holder.started;
}

TEST_F(JobPreparationTest, AVerifyEndsAfterTheAccessChecksWithoutAskingAboutTheDestinationsFiles) {
    questions_.copies = false;
    PutFileAtDestination();
    EXPECT_EQ(Prepare(), JobCheckResult::Verify);
    EXPECT_EQ(questions_.asked, std::vector<std::string>{"source access"});
}

TEST_F(JobPreparationTest, ADestinationThatHoldsFilesIsAskedAboutAndANoRefusesTheJob) {
    PutFileAtDestination();
    EXPECT_EQ(Prepare(), JobCheckResult::Refused);
    EXPECT_EQ(questions_.asked, (std::vector<std::string>{"source access", "non-empty"}));

    // A new object empties `asked`; otherwise the second run's two entries would follow the first
    // run's two.
    questions_ = ScriptedQuestions{};
    questions_.nonEmptyAnswer = true;
    EXPECT_EQ(Prepare(), JobCheckResult::Copy);
    EXPECT_EQ(questions_.asked, (std::vector<std::string>{"source access", "non-empty"}));
}

TEST_F(JobPreparationTest, APreviewIsAskedAboutAFullDestinationOnlyWhenTheFrontEndWantsIt) {
    PutFileAtDestination();
    job_.preview = true;
    questions_.asksForPreview = false;
    EXPECT_EQ(Prepare(), JobCheckResult::Copy);
    EXPECT_EQ(questions_.asked, std::vector<std::string>{"source access"});

    // Back to the defaults: the preview is asked about the file and the answer is no, hence
    // Refused where the run above gave Copy.
    questions_ = ScriptedQuestions{};
    EXPECT_EQ(Prepare(), JobCheckResult::Refused);
    EXPECT_EQ(questions_.asked, (std::vector<std::string>{"source access", "non-empty"}));
}

// Counts the sessions let go before a scheduled start.
class SessionCounter final : public platform::NetworkClient {
public:
    int forgotten = 0;
    platform::ErrorCode AddConnection(const std::string&, const std::string&, const std::string&) override {
        return platform::kGenericFailure;
    }
    platform::ErrorCode CancelConnection(const std::string&) override { return platform::kSuccess; }
    platform::ErrorCode ListShares(const std::string&, std::vector<platform::ShareEntry>&) override {
        return platform::kGenericFailure;
    }
    void ForgetIdleSessions() override { ++forgotten; }
};

TEST_F(JobPreparationTest, TheScheduledStartIsWaitedForLastAndAWaitGivenUpStopsTheJob) {
    SessionCounter network;
    // Declared after `network` and so destroyed before it: the pointer handed over stays valid for
    // as long as the services use it.
    const platform::ScopedServices services({.network = &network});
    job_.scheduledTime = 1767225600;
    PutFileAtDestination();
    questions_.nonEmptyAnswer = true;
    questions_.waitAnswer = false;
    EXPECT_EQ(Prepare(), JobCheckResult::Stopped);
    EXPECT_EQ(questions_.asked, (std::vector<std::string>{"source access", "non-empty", "schedule"}));
    EXPECT_EQ(questions_.waitedFor, 1767225600);
    // Counted although the wait was given up: letting the sessions go does not depend on the
    // wait's answer.
    EXPECT_EQ(network.forgotten, 1);
}

TEST_F(JobPreparationTest, AJobThatStartsNowKeepsTheChecksSessions) {
    SessionCounter network;
    const platform::ScopedServices services({.network = &network});
    EXPECT_EQ(Prepare(), JobCheckResult::Copy);
    EXPECT_EQ(network.forgotten, 0);
}

// A front end that runs scripted passes: each sets what a run would have set.
class ScriptedPasses : public PassRunner {
public:
    // What a pass reports takes two ways back to RunJob: runResult is written into the job's
    // record, while `end` is the return value of RunPass.
    struct Pass {
        RunResult runResult = RunResult::Done;
        PassEnd end;
    };
    std::vector<Pass> script;
    bool numbers = true;
    // Sharing ownership keeps each pass's record readable after RunJob has returned.
    std::vector<std::shared_ptr<CopyJob>> records;

    PassEnd RunPass(const std::shared_ptr<CopyJob>& job, int passNumber, bool) override {
        records.push_back(job);
        // Pass numbers start at 1, so pass 1 takes script[0]. at() throws when RunJob asks for
        // more passes than were scripted, so a job that repeats too long fails the test instead of
        // reading past the end.
        const Pass& pass = script.at(passNumber - 1);
        job->runResult = pass.runResult;
        job->resultLogPath = "/logs/velunor_" + std::to_string(passNumber) + ".log";
        job->summaryLogPath = "/logs/velunor_" + std::to_string(passNumber) + "_summary.log";
        return pass.end;
    }
    bool NumbersPasses() const override { return numbers; }
};

JobDescription RepeatingJob() {
    JobDescription job;
    job.sources.push_back(MakeShare("127.0.0.2", "data", "user", "pass"));
    job.destDir = "/srv/copy";
    job.repeat = RepeatSettings{true, 5};
    return job;
}

TEST(JobRunTest, LaterPassesNameTheirNumberAndTheFirstPasssLogWhenTheFrontEndNumbersThem) {
    ScriptedPasses passes;
    // Pass 1 finds differences, so a second follows; pass 2 finds none and ends the series after 2
    // of the 5 allowed passes.
    passes.script = {{RunResult::Done, {.differences = true}}, {RunResult::Done, {}}};
    const JobReport report = RunJob(RepeatingJob(), PreparedJob{}, passes);
    EXPECT_EQ(report.series.passes, 2);
    EXPECT_EQ(report.series.end, PassesEnd::NoDifferences);
    ASSERT_EQ(passes.records.size(), 2u);
    EXPECT_EQ(passes.records[0]->passNumber, 1);
    EXPECT_EQ(passes.records[0]->jobFirstLog, "");
    EXPECT_EQ(passes.records[1]->passNumber, 2);
    EXPECT_EQ(passes.records[1]->maxPasses, 5);
    // The file name alone: pass 1 set "/logs/velunor_1.log", and the folder is dropped. The
    // report's summary path below keeps its folder and comes from the last pass.
    EXPECT_EQ(passes.records[1]->jobFirstLog, "velunor_1.log");
    EXPECT_EQ(report.summaryLogPath, "/logs/velunor_2_summary.log");
    // The passes of one job share one set of copying threads.
    EXPECT_NE(passes.records[0]->copyThreads, nullptr);
    EXPECT_EQ(passes.records[0]->copyThreads, passes.records[1]->copyThreads);

    ScriptedPasses unnumbered;
    unnumbered.numbers = false;
    unnumbered.script = passes.script;
    RunJob(RepeatingJob(), PreparedJob{}, unnumbered);
    ASSERT_EQ(unnumbered.records.size(), 2u);
    // RunPass still receives 1 and 2, or the script lookup would fail; just the number in the
    // record stays 0.
    EXPECT_EQ(unnumbered.records[1]->passNumber, 0);
    EXPECT_EQ(unnumbered.records[1]->jobFirstLog, "");
}

TEST(JobRunTest, ARunThatEndedStoppedStopsTheJobAndALateStopCountsOnlyForARunThatFinished) {
    ScriptedPasses stopped;
    // Both scripts return the same PassEnd and differ in runResult alone, so the record's result
    // decides between Stopped and FinishedBeforeStop. The differences would otherwise call for a
    // second pass, which neither script has.
    stopped.script = {{RunResult::Stopped, {.stopCameLate = true, .differences = true}}};
    EXPECT_EQ(RunJob(RepeatingJob(), PreparedJob{}, stopped).series.end, PassesEnd::Stopped);

    ScriptedPasses late;
    late.script = {{RunResult::Done, {.stopCameLate = true, .differences = true}}};
    EXPECT_EQ(RunJob(RepeatingJob(), PreparedJob{}, late).series.end, PassesEnd::FinishedBeforeStop);
}

TEST(JobRunTest, ALocalFolderAlwaysGetsAFolderPerShareAndNoDestinationAccount) {
    JobDescription job = RepeatingJob();
    // Overridden to true for the local folder, but kept as false once the destination is a share.
    job.perShareFolder = false;
    job.parallelCopies = 3;
    job.reconnectMinutes = 7;
    CopyJob record;
    FillCopyJob(job, PreparedJob{}, record);
    EXPECT_FALSE(record.destination.IsShare());
    EXPECT_EQ(record.destination.Root(), "/srv/copy");
    EXPECT_TRUE(record.perShareFolder);
    EXPECT_EQ(record.destination.Host(), "");
    EXPECT_EQ(record.destination.share.userName, "");
    EXPECT_EQ(record.parallelCopies, 3);
    EXPECT_EQ(record.reconnectMinutes, 7u);

    // Naming a host and share turns the destination into a share although destDir is still set.
    job.destHost = "127.0.0.3";
    job.destShare = "copy";
    PreparedJob prepared;
    // The account comes from the prepared share, as the job itself is given none for the
    // destination. The same record is filled a second time, so the values of the local case must
    // all be replaced.
    prepared.destShare = MakeShare("127.0.0.3", "copy", "checked", "secret");
    FillCopyJob(job, prepared, record);
    EXPECT_TRUE(record.destination.IsShare());
    EXPECT_EQ(record.destination.Root(), "\\\\127.0.0.3\\copy");
    EXPECT_EQ(record.destination.Host(), "127.0.0.3");
    EXPECT_FALSE(record.perShareFolder);
    EXPECT_EQ(record.destination.share.userName, "checked");
    EXPECT_EQ(record.destination.share.password, "secret");
}

}  // namespace
}  // namespace velunor
