#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/model/movie.h"
#include "app/model/undoer.h"
#include "app/modules.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_frame.h"
#include "platform/object/module.h"
#include "platform/ui/app.h"

namespace fw::test {

// The program's shipped modules, registered for a test and taken away again at its end, so that
// later tests see only the modules they register themselves. Modules that were there before stay.
class ShippedModuleRegistration {
public:
    void Register() {
        for (const ModuleRecord* module : ShippedModules())
            if (FindModule(module->file_name) == nullptr) _added.push_back(module);
        RegisterShippedModules();
    }
    void Unregister() {
        for (const ModuleRecord* module : _added) UnregisterModule(*module);
        _added.clear();
    }
    ~ShippedModuleRegistration() { Unregister(); }

private:
    std::vector<const ModuleRecord*> _added;
};

// The whole program, started without its splash in the test's home with the settings found there,
// and shut down again without asking to save; its modules are taken away again when it stops.
class RunningProgram {
public:
    // Fails the test when the program does not start. A file, when given, is named on the command line.
    void Start(const std::string& file = {}) {
        _modules.Register();
        StartOptions options;
        options.splash_minimum_ms = 0;
        options.show_splash = false;
        _app.SetStartOptions(options);
        char name[] = "framewell";
        std::string argument = file;
        char* argv[] = {name, argument.data(), nullptr};
        ASSERT_TRUE(_app.Start(file.empty() ? 1 : 2, argv));
    }
    void Stop() {
        if (KestovaFrame* frame = KestovaFrame::Get()) {
            if (Movie* movie = Movie::GetCurrent()) movie->SetModifiedFlag(FALSE);
            frame->Shutdown();
        }
        // The closed frame posts the quit that ends the program's loop. The loop does not run here,
        // so the quit is taken off the queue as the loop takes it; left there, it would hold back
        // every message of the tests after this one.
        while (!PumpPending()) {
            MSG quit;
            ::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        }
        // The undo history belongs to the process, not to the program: the steps of this run would
        // otherwise stand ready to undo in the next test's windows.
        GetUndoer().Clear();
        _app.ExitInstance();
        _modules.Unregister();
    }
    KestovaApp& App() { return _app; }

private:
    ShippedModuleRegistration _modules;
    KestovaApp _app;
};

}  // namespace fw::test
