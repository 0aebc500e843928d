#include "engine/run_harness.h"

#include <fstream>
#include <sstream>
#include <thread>

#include "engine/copy_run.h"

namespace velunor::test {

size_t PassReport::Count(uint32_t message) const {
    size_t n = 0;
    for (const auto& m : messages) n += m.message == message ? 1 : 0;
    return n;
}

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
        auto message = queue.Take(120000);
        if (!message) break;  // a run that never finishes fails the test below
        report.messages.push_back(*message);
        if (onMessage) onMessage(*message, job);
        if (message->message == platform::WM_COPY_FINISHED) {
            report.cancelled = message->wParam != 0;
            report.differences = message->lParam != 0;
            break;
        }
    }
    thread.join();
    report.runResult = job.runResult;
    report.resultLog = ReadWholeFile(job.resultLogPath);
    report.summaryLog = ReadWholeFile(job.summaryLogPath);
    return report;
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

}  // namespace velunor::test
