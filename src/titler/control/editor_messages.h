#pragma once

#include <string>

#include "titler/klang/kerror.h"

namespace fw::titler {

// How the titler's messages reach the user while the module is set up: quiet ones on the
// editor's status line, others in a warning box. Messages raised on a rendering thread never
// open a box or touch a window; they go to the trace log, so that a title rendered for the
// preview or a made file cannot stop that thread.
class EditorMessages final : public MessageServices {
public:
    void ShowMessage(const std::string& text, bool as_box) override;
    void ShowFatal(const std::string& text) override;
    // The text in an error box, then the editor's frame closes: it tells its host to close it.
    bool CloseEditor(const std::string& text) override;
};

}  // namespace fw::titler
