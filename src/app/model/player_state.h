#pragma once

#include <cstdint>

#include "app/foundation/timecode.h"

class CArchive;

namespace fw {

class XmlNode;

// Which playee the player shows and where: what a command records around itself so that its undo
// can put the player back. A value, copied by member.
class PlayerState {
public:
    PlayerState() = default;
    PlayerState(int32_t id, Timecode position, int32_t reload_time)
        : id(id), position(position), reload_time(reload_time) {}
    virtual ~PlayerState() = default;

    // The player's current playee now, through the view state.
    static PlayerState Capture();
    // Freezes the player, makes the recorded playee current at its position and refreshes; nothing
    // for an id of 0.
    void Restore() const;

    bool operator==(const PlayerState& other) const {
        return id == other.id && selected == other.selected && position == other.position &&
               reload_time == other.reload_time;
    }

    // id, selected, position, reload time: 32 bits each.
    void Serialize(CArchive& ar);
    // The child element "PlayerState" of `parent`.
    virtual bool SerializeToXml(XmlNode& parent) const;
    // False unless the child element holds all four attributes.
    virtual bool ReadFromXml(const XmlNode& parent);

    int32_t id = 0;
    int32_t selected = 0;
    Timecode position = 0;
    int32_t reload_time = 0;
};

}  // namespace fw
