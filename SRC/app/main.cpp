#include "app/velunor_app.h"
#include "engine/copy_worker_service.h"
#include "platform/worker_launcher.h"

int main(int argc, char** argv) {
    // Before Qt starts a thread: copy workers are forked from here on.
    velunor::platform::StartWorkerLauncher(&velunor::ServeCopies);
    velunor::CVelunorApp app(argc, argv);
    return app.InitInstance();
}
