// Compiled as a dialog is (VELUNOR_DIALOGS_LAYER) by a ctest case that expects the
// build to refuse it: a dialog that includes an application header.
#include "app/velunor_app.h"

int main() { return 0; }
