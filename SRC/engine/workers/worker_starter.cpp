#include "engine/workers/worker_starter.h"

#include <unistd.h>

#include <string>

#include "engine/workers/worker_channel.h"
#include "platform/worker_launcher.h"
#include "platform/worker_process.h"

namespace velunor {

namespace {

class ProcessLink final : public WorkerLink {
public:
    ~ProcessLink() override { End(); }
    bool Start() {
        if (process_.Launch()) return true;
        const std::string program = platform::HelperExecutable(kFileWorkerProgram);
        return !program.empty() && process_.Start(program, {std::to_string(getpid())});
    }
    int Socket() const override { return process_.Socket(); }
    void End() override { process_.Kill(); }

private:
    platform::WorkerProcess process_;
};

class ProcessStarter final : public WorkerStarter {
public:
    bool Available() const override {
        return platform::HasWorkerLauncher() || !platform::HelperExecutable(kFileWorkerProgram).empty();
    }
    std::unique_ptr<WorkerLink> Start() const override {
        auto link = std::make_unique<ProcessLink>();
        if (!link->Start()) return nullptr;
        return link;
    }
};

}  // namespace

const WorkerStarter& ProcessWorkers() {
    static const ProcessStarter starter;
    return starter;
}

}  // namespace velunor
