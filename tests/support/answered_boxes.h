#pragma once

#include <optional>
#include <vector>

#include "platform/ui/dialog.h"

namespace fw::test {

// Answers every message box shown while it lives with one button, and keeps what each box asked,
// in the order shown. Boxes show as usual again once it is gone.
class AnsweredBoxes {
public:
    explicit AnsweredBoxes(int answer = IDOK) {
        SetMessageBoxAnswerer([this, answer](const MessageBoxRequest& request) -> std::optional<int> {
            shown.push_back(request);
            return answer;
        });
    }
    ~AnsweredBoxes() { SetMessageBoxAnswerer({}); }
    AnsweredBoxes(const AnsweredBoxes&) = delete;
    AnsweredBoxes& operator=(const AnsweredBoxes&) = delete;

    std::vector<MessageBoxRequest> shown;
};

}  // namespace fw::test
