#pragma once

// The undoable edits of the automatic movie: making one in place of the movie, and bringing back
// the movie as it was before the first. Each stores the whole movie document for its undo.

#include <cstdint>
#include <string>
#include <vector>

#include "app/model/clip_list_command.h"
#include "app/shell/automovie/clipweave_style.h"

namespace fw {

class ClipweaveCommand : public ClipListCommand {
    DECLARE_SERIAL(ClipweaveCommand)

public:
    ClipweaveCommand() = default;
    ClipweaveCommand(const ClipweaveStyle& style, const std::vector<std::string>& opening_texts,
                     const std::vector<std::string>& closing_texts, bool random_order);

    // The style, both credits texts and the random order flag; then, for a redo, the parts of the
    // style that its stored form leaves out.
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

    bool IsDone() const { return _done != 0; }
    const ClipweaveStyle& GetStyle() const { return _style; }

private:
    void PutInPlace(ClipList& result);

    ClipweaveStyle _style;
    std::vector<std::string> _opening_texts;
    std::vector<std::string> _closing_texts;
    int32_t _random_order = 0;
    int32_t _done = 0;
};

class ClipweaveResetCommand : public ClipListCommand {
    DECLARE_SERIAL(ClipweaveResetCommand)

public:
    // Takes the movie that the music video tool remembers, and keeps it for a redo.
    ClipweaveResetCommand();

    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

private:
    RefPtr<ClipList> _saved_movie;
};

}  // namespace fw
