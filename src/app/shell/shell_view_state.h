#pragma once

#include "app/model/view_state.h"

namespace fw {

class KestovaApp;

// What the movie model asks of the screen, answered by the application and its main view. The
// panels that are not part of the program yet (player, movie views, albums, toolbox) keep the
// screenless answers of the base.
class ShellViewState : public ViewState {
public:
    explicit ShellViewState(KestovaApp& app) : _app(app) {}

    bool IsShuttingDown() const override;
    void SettleFocusForCommand(bool keep_focus) override;
    void UpdateCommandStates() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void ShowStatusMessage(const std::string& text) override;
    Answer ShowMessage(const std::string& text, Buttons buttons, bool error_icon = false) override;
    std::string AskForFile(const std::string& proposed, const std::string& default_extension,
                           const std::string& filter) override;
    void UpdateFrameTitles() override;
    void ReleaseMediaFiles() override;
    void ReportFailedCommand(const std::string& name) override;
    int GetMovieView() const override;
    void SetMovieView(int view) override;

private:
    KestovaApp& _app;
};

}  // namespace fw
