#pragma once

// Effect and sequence times of titles: timecode text HH:MM:SS:FF held as a count of video
// fields (a frame is two fields), with a trailing "." for an odd field. The field rate is the
// current video standard's, read at every use so that a change of standard is followed.

#include <cstdint>
#include <string>

namespace fw::titler {

inline constexpr std::int32_t kNoTimecode = INT32_MIN;

// Whole fields per second of the current video standard (@fieldspersec).
int TimecodeFieldRate();

class FIELD_TIMECODE {
public:
    FIELD_TIMECODE() = default;
    explicit FIELD_TIMECODE(std::int32_t value) { SetValue(value); }
    explicit FIELD_TIMECODE(const std::string& text) { SetText(text); }

    // At most one day.
    void SetValue(std::int32_t value);
    // Parsed and written back normalised.
    void SetText(const std::string& text);
    // max(0, value - a); 0 when either has no value.
    std::int32_t Difference(std::int32_t a) const;

    std::int32_t Value() const { return _value; }
    const std::string& Text() const { return _text; }

    static std::string Format(std::int32_t value);
    static std::int32_t Parse(const std::string& text);

private:
    std::int32_t _value = kNoTimecode;
    std::string _text;
};

// Gives @date and @time their routines.
void InstallTimeSysvars();

}  // namespace fw::titler
