#include <cstdio>
#include <cstring>

#include "app/velunor_app.h"
#include "engine/service/file_worker_service.h"
#include "platform/worker_launcher.h"
#include "res/version.h"

int main(int argc, char** argv) {
    // Answered before anything of Qt exists, so it works without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("velunor " VELUNOR_VERSION "\n", stdout);
            return 0;
        }
    }
    // Before Qt starts a thread: file workers are forked from here on.
    velunor::platform::StartWorkerLauncher(&velunor::ServeFileWork);
    velunor::CVelunorApp app(argc, argv);
    return app.InitInstance();
}
