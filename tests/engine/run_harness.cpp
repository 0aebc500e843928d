/*
 * Drives one copy pass from a test: the job runs on a second thread and posts messages to a queue,
 * which the calling thread drains until the finish message arrives. Only after that thread is
 * joined are the result and the log files gathered into the report. The remaining helpers build
 * shares and destinations for a job and make log text comparable.
 */
#include "engine/run_harness.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "engine/job/copy_run.h"
#include "res/strings.h"

namespace velunor::test {

size_t PassReport::Count(uint32_t message) const {
    size_t n = 0;
    for (const auto& m : messages) n += m.message == message ? 1 : 0;
    return n;
}

// Binary mode keeps every byte as stored; a file that cannot be opened yields an empty string.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

PassReport RunPass(CopyJob& job,
                   const std::function<void(const platform::PostedMessage&, CopyJob&)>& onMessage) {
    platform::MessageQueue queue;
    job.window = &queue;
    PassReport report;
    std::thread thread([&job] { CopyThread(job); });
    for (;;) {
        // The limit starts afresh for each message, so a long run goes on as long as messages keep
        // coming.
        auto message = queue.Take(120000);
        if (!message) break;  // a run that never finishes fails the test below
        report.messages.push_back(*message);
        // Called on the caller's thread before the finish check, so the callback also sees the
        // final message.
        if (onMessage) onMessage(*message, job);
        if (message->message == platform::WM_COPY_FINISHED) {
            report.cancelled = message->wParam != 0;
            report.differences = message->lParam != 0;
            break;
        }
    }
    // The job's thread uses the local queue, so it must end before this function returns.
    thread.join();
    report.runResult = job.runResult;
    report.resultLog = ReadWholeFile(job.resultLogPath);
    report.summaryLog = ReadWholeFile(job.summaryLogPath);
    if (!job.errorListPath.empty()) report.errorList = ReadWholeFile(job.errorListPath);
    return report;
}

void AimAtDestination(CopyJob& job, bool remote, const std::string& localRoot) {
    job.destination = remote ? Destination::OnShare(Share("127.0.0.3", "backup", "fsuser", "fspass"))
                             : Destination::LocalFolder(localRoot);
}

CShare Share(const std::string& host, const std::string& name, const std::string& user,
             const std::string& password) {
    CShare s;
    s.host = host;
    s.SetShareName(name);
    s.userName = user;
    s.password = password;
    return s;
}

std::string WithoutTimes(const std::string& log) {
    std::string kept;
    for (size_t at = 0; at < log.size();) {
        // The newline stays with its line: "a\nb" gives "a\n" and then "b", whose end is the log's
        // size.
        size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        const std::string line = log.substr(at, end - at);
        at = end;
        bool timed = false;
        for (int label : {IDS_LABEL_START, IDS_LABEL_END, IDS_LABEL_DURATION})
            timed = timed || line.rfind(LoadString(label), 0) == 0;
        if (!timed) kept += line;
    }
    return kept;
}

}  // namespace velunor::test
