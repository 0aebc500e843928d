#include "app/velunor_app.h"

int main(int argc, char** argv) {
    velunor::CVelunorApp app(argc, argv);
    return app.InitInstance();
}
