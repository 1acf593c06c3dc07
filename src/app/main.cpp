// framewell: the video editor.

#include "app/shell/kestova_app.h"

int main(int argc, char** argv) {
    fw::KestovaApp app;
    if (!app.Start(argc, argv)) {
        app.ExitInstance();
        // A start that handed its file to the running instance has done its work.
        return app.HandedOver() ? 0 : 1;
    }
    return app.Run();
}
