// Prints where this program finds the file worker (empty line: nowhere), for
// tests/platform/helper_lookup_test.cpp, which copies it into folders laid out
// as an installation.
#include <cstdio>

#include "platform/worker_process.h"

int main() {
    std::printf("%s\n", velunor::platform::HelperExecutable("velunor-file-worker").c_str());
    return 0;
}
