#pragma once

#include <cstdint>
#include <string>

#include "app/model/clip_list_command.h"

namespace fw {

class DiscMenu;

// The edits of a disc menu's own settings and buttons. A menu asset is never changed in place: a
// command changes a copy and swaps it into the menu clip, so that the base's undo record puts the
// old menu back together with every marker it added or renumbered. Not recorded in macros.
class DiscMenuCommand : public ClipListCommand {
    DECLARE_SERIAL(DiscMenuCommand)

public:
    // Button -3: the first free button; -4: every button.
    static constexpr int32_t kFirstFreeButton = -3;
    static constexpr int32_t kEveryButton = -4;

    DiscMenuCommand() = default;
    DiscMenuCommand(Timecode menu_position, int32_t button, Timecode target_position)
        : _menu_position(menu_position), _button(button), _target_position(target_position) {}

    // Menu position, target position, button.
    void Serialize(CArchive& ar) override;
    // Notifies, redraws and seeks to the target (or the play position) before the base's record.
    void EndLog(CArchive& ar) override;

protected:
    // Links one button of the menu (-3: the first free one) to the target: a chapter there, a
    // menu there, or a new chapter marker; true when it linked, or with `test_only` could link.
    bool SetLink(int32_t button, Timecode target, bool test_only);
    // Links the scenes from `from` on (up to the next menu), or only the selected ones, to the
    // menu's free buttons, one chapter spacing apart; true when at least one was linked.
    bool LinkScenes(Timecode menu_start, Timecode from, bool selected_only, bool test_only);
    // The first button, from 0, that is missing or has no link; 0 for a menu without buttons.
    static int32_t GetFirstFreeButton(DiscMenu& menu);

    // The disc-menu clip that covers the menu position on any track, or none.
    Clip* MenuClip() const;
    // Copies the menu clip's menu, lets `change` edit the copy and swaps it in; false without menu.
    template <class Change>
    bool ReplaceMenu(Change change);
    bool SwapMenu(Clip& menu_clip, DiscMenu& copy);
    static DiscMenu* MenuOf(const Clip* clip);

    Timecode _menu_position = -1;
    int32_t _button = kFirstFreeButton;
    Timecode _target_position = -1;
};

// Links a button to the target position: the scenes after the menu when the target lies on the
// menu itself, the selected scenes when there are several, else the one target.
class MenuSetLinkCommand : public DiscMenuCommand {
    DECLARE_SERIAL(MenuSetLinkCommand)

public:
    MenuSetLinkCommand() = default;
    MenuSetLinkCommand(Timecode menu_position, int32_t button, Timecode target_position)
        : DiscMenuCommand(menu_position, button, target_position) {}
    int GetNameId() const override;
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;

private:
    bool Link(bool test_only);
};

// Places a return marker at the target position that leads back to the menu.
class DiscTrackEndCommand : public DiscMenuCommand {
    DECLARE_SERIAL(DiscTrackEndCommand)

public:
    DiscTrackEndCommand() = default;
    DiscTrackEndCommand(Timecode menu_position, Timecode return_position)
        : DiscMenuCommand(menu_position, kFirstFreeButton, return_position) {}
    int GetNameId() const override;
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
};

// Clears a button's link (or every one, -4); a scene index drops the chapters it made.
class MenuClearLinkCommand : public DiscMenuCommand {
    DECLARE_SERIAL(MenuClearLinkCommand)

public:
    MenuClearLinkCommand() = default;
    MenuClearLinkCommand(Timecode menu_position, int32_t button) : DiscMenuCommand(menu_position, button, -1) {}
    int GetNameId() const override;
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;

private:
    bool Clears(DiscMenu& menu, int index) const;
};

// Takes a button's thumbnail from the chapter or scene at the target position.
class MenuThumbnailCommand : public DiscMenuCommand {
    DECLARE_SERIAL(MenuThumbnailCommand)

public:
    MenuThumbnailCommand() = default;
    MenuThumbnailCommand(Timecode menu_position, int32_t button, Timecode thumbnail_position)
        : DiscMenuCommand(menu_position, button, thumbnail_position) {}
    int GetNameId() const override;
    void Do(CArchive& ar) override;
};

// Whether a button (or every one, -4) shows motion.
class MenuMotionCommand : public DiscMenuCommand {
    DECLARE_SERIAL(MenuMotionCommand)

public:
    MenuMotionCommand() = default;
    MenuMotionCommand(Timecode menu_position, int32_t button, bool motion)
        : DiscMenuCommand(menu_position, button, -1), _motion(motion ? 1 : 0) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;

private:
    int32_t _motion = 0;
};

class MenuTextCommand : public DiscMenuCommand {
    DECLARE_SERIAL(MenuTextCommand)

public:
    MenuTextCommand() = default;
    MenuTextCommand(Timecode menu_position, int32_t button, std::string text)
        : DiscMenuCommand(menu_position, button, -1), _text(std::move(text)) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;

private:
    std::string _text;
};

// Puts the linked buttons in the order of their targets in the movie.
class MenuSortLinksCommand : public DiscMenuCommand {
    DECLARE_SERIAL(MenuSortLinksCommand)

public:
    MenuSortLinksCommand() = default;
    explicit MenuSortLinksCommand(Timecode menu_position) : DiscMenuCommand(menu_position, kFirstFreeButton, -1) {}
    int GetNameId() const override;
    // The links are out of order.
    bool IsEnabled() const override;
    void Do(CArchive& ar) override;
};

class MenuSceneIndexCommand : public DiscMenuCommand {
    DECLARE_SERIAL(MenuSceneIndexCommand)

public:
    MenuSceneIndexCommand() = default;
    MenuSceneIndexCommand(Timecode menu_position, bool scene_index)
        : DiscMenuCommand(menu_position, kFirstFreeButton, -1), _scene_index(scene_index ? 1 : 0) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;

private:
    int32_t _scene_index = 0;
};

// Whether the menu returns to itself at the end of every chapter it links to; the return
// markers come and go with the setting.
class MenuAutoReturnCommand : public DiscMenuCommand {
    DECLARE_SERIAL(MenuAutoReturnCommand)

public:
    MenuAutoReturnCommand() = default;
    MenuAutoReturnCommand(Timecode menu_position, bool auto_return)
        : DiscMenuCommand(menu_position, kFirstFreeButton, -1), _auto_return(auto_return ? 1 : 0) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;

private:
    int32_t _auto_return = 0;
};

}  // namespace fw
