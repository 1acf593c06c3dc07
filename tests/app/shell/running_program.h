#pragma once

#include <gtest/gtest.h>

#include "app/model/movie.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_frame.h"
#include "platform/ui/app.h"

namespace fw::test {

// The whole program, started without its splash in the test's home with the settings found there,
// and shut down again without asking to save.
class RunningProgram {
public:
    // Fails the test when the program does not start.
    void Start() {
        StartOptions options;
        options.splash_minimum_ms = 0;
        options.show_splash = false;
        _app.SetStartOptions(options);
        char name[] = "framewell";
        char* argv[] = {name, nullptr};
        ASSERT_TRUE(_app.Start(1, argv));
    }
    void Stop() {
        if (KestovaFrame* frame = KestovaFrame::Get()) {
            if (Movie* movie = Movie::GetCurrent()) movie->SetModifiedFlag(FALSE);
            frame->Shutdown();
        }
        PumpPending();
        _app.ExitInstance();
    }
    KestovaApp& App() { return _app; }

private:
    KestovaApp _app;
};

}  // namespace fw::test
