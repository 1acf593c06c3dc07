#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/model/transitions/transition.h"

namespace fw {

// A transition whose shape comes from a pattern: an 8-bit grey picture as large as the frame in
// which each pixel holds the moment at which it changes to the incoming clip (high values first).
// The base mixes through the pattern; a member only makes it. Geometric members compute each
// pixel as a value w in 1/65536 units, which one rule turns into the byte (see ToByte).
//
// Patterns are made once per frame size and aspect and cached (under the transition's lock).
class Wipe : public Transition {
    DECLARE_SERIAL(Wipe)
    FW_DECLARE_MEMCLASS()

public:
    Wipe();
    Wipe(int name_id, double range_start, double range_end, int picon_id = 0);
    Wipe(const Wipe& other);

    RefObject* Clone() const override;
    // The transition part, range start and end as doubles, Gamma, then the member's fields.
    void Serialize(CArchive& ar) override;
    bool IsEqual(const Asset* other) const override;
    // The skin picture when there is one, else the pattern frozen between range start and end.
    bool CreatePicon(Dib* target, Clip* clip) override;
    RefPtr<Dib> MakeAlphaDib(int width, int height, int bits, double aspect) override;
    RefPtr<Dib> GetAlphaDib(int width, int height, int bits, double aspect) override;
    bool ReadFromXml(XmlNode* element) override;
    bool WriteToXml(XmlNode* element) override;
    bool CanReverse(const Clip*) const override { return true; }
    int GetPiconIdForName(int name_id) const override;
    std::string GetTypeName() const override { return "Wipe"; }
    std::string GetBaseName() const override { return GetTypeName(); }
    // Fills every pixel of the 8-bit pattern; 1 on success. The base has no pattern.
    virtual int CreateAlphaDib(Dib* dib);

    double GetRangeStart() const { return _range_start; }
    double GetRangeEnd() const { return _range_end; }
    void SetGamma(int gamma) { _gamma = gamma; }

    // The 16-bit value rule: 0x10000 and above give 255, else w >> 8 with its low byte kept (so
    // negative values wrap); with Gamma set a byte of 0 becomes 1.
    BYTE ToByte(int64_t w) const;
    // Distance from the centre in square display units, 0 to just under 0x10000 at the corners.
    int DistanceAt(int c, int r);
    // Clockwise angle from 12 o'clock in 1/65536 turns.
    int AngleAt(int c, int r);
    // Level table of the picture: 0 up to range start, `levels` from range end.
    void MakeLevelTable(BYTE table[256], int levels, bool reversed) const;
    // The pattern generator's random numbers: the runtime's linear congruential generator.
    int NextRandom();

protected:
    // A member's own integer fields, in archive order, with their element names.
    struct Parameter {
        const char* element;
        int32_t* value;
    };
    virtual std::vector<Parameter> Parameters() { return {}; }
    // Sets the name id (and with it the picon id) from the parameters after reading them.
    virtual void UpdateNameId() {}
    void SetNameId(int name_id);
    // Releases the tables of one CreateAlphaDib call.
    void DropTables();

    double _range_start = 0;
    double _range_end = 0;
    int32_t _gamma = 0;
    int32_t _pattern_width = 0;
    int32_t _pattern_height = 0;
    int32_t _pattern_aspect = 0x10000;
    int32_t _distance_columns = 0;
    int32_t _distance_rows = 0;
    int32_t _angle_size = 0;

private:
    std::vector<uint16_t> _distance;
    std::vector<uint16_t> _angle;
    uint32_t _random = 0;
};

class RectangleWipe : public Wipe {
    DECLARE_SERIAL(RectangleWipe)
    FW_DECLARE_MEMCLASS()

public:
    static constexpr int kKindNames = 22;
    static constexpr int kUnknownKind = 20;

    RectangleWipe() = default;
    RectangleWipe(int kind_index, int name_id, double range_start, double range_end, int left, int top, int right,
                  int bottom, int invert);
    RectangleWipe(const RectangleWipe& other) = default;
    RefObject* Clone() const override { return new RectangleWipe(*this); }
    void Serialize(CArchive& ar) override;
    bool IsEqual(const Asset* other) const override;
    bool ReadFromXml(XmlNode* element) override;
    bool WriteToXml(XmlNode* element) override;
    // The name at the kind index.
    std::string GetTypeName() const override;
    std::string GetBaseName() const override { return "Rectangle Wipe"; }
    int CreateAlphaDib(Dib* dib) override;

    // The index of a kind name; kUnknownKind for any other name.
    static int FindKindIndex(const std::string& name);
    void UpdateNameId() override;
    int GetKindIndex() const { return _kind_index; }

private:
    int32_t _left = 0, _top = 0, _right = 0, _bottom = 0;
    int32_t _invert = 0;
    int32_t _kind_index = 0;
};

// The members with a fixed set of integer parameters. Each has a name-id rule for reading.
#define FW_WIPE_MEMBER_COMMON(cls)                                  \
    DECLARE_SERIAL(cls)                                             \
    FW_DECLARE_MEMCLASS()                                           \
                                                                    \
public:                                                             \
    cls() = default;                                                \
    cls(const cls& other) = default;                                \
    RefObject* Clone() const override { return new cls(*this); }    \
    std::string GetTypeName() const override;                       \
    int CreateAlphaDib(Dib* dib) override;                          \
                                                                    \
protected:                                                          \
    void UpdateNameId() override;                                   \
    std::vector<Parameter> Parameters() override;                   \
                                                                    \
public:

class CircleWipe : public Wipe {
    FW_WIPE_MEMBER_COMMON(CircleWipe)
    explicit CircleWipe(int name_id, double range_start = 0.6, double range_end = 0.62);
};

class DiamondWipe : public Wipe {
    FW_WIPE_MEMBER_COMMON(DiamondWipe)
    explicit DiamondWipe(int name_id, double range_start = 0.6, double range_end = 0.62);
};

class ClockWipe : public Wipe {
    FW_WIPE_MEMBER_COMMON(ClockWipe)
    explicit ClockWipe(int name_id, double range_start = 0.375, double range_end = 0.625);
};

class DiagonalWipe : public Wipe {
    FW_WIPE_MEMBER_COMMON(DiagonalWipe)
    DiagonalWipe(int name_id, double range_start, double range_end, int direction);

private:
    int32_t _direction = 0;
};

class MatrixWipe : public Wipe {
    FW_WIPE_MEMBER_COMMON(MatrixWipe)
    MatrixWipe(int name_id, double range_start, double range_end, int horizontal, int vertical);

private:
    int32_t _horizontal = 0, _vertical = 0;
};

class BlindsWipe : public Wipe {
    FW_WIPE_MEMBER_COMMON(BlindsWipe)
    BlindsWipe(int name_id, double range_start, double range_end, int slats, int direction);

private:
    int32_t _slats = 0, _direction = 0;
};

class SlatsWipe : public Wipe {
    FW_WIPE_MEMBER_COMMON(SlatsWipe)
    SlatsWipe(int name_id, double range_start, double range_end, int slats, int direction);

private:
    int32_t _slats = 0, _direction = 0;
};

// The four banded wipes share their fields and differ in the band axis and the snake's turns.
class BandWipe : public Wipe {
public:
    BandWipe() = default;
    BandWipe(int name_id, double range_start, double range_end, int bands, int flags);

protected:
    std::vector<Parameter> Parameters() override;
    // Fills the pattern; `vertical` bands run down, `snake` turns every second band.
    int FillBands(Dib* dib, bool vertical, bool snake);

    int32_t _bands = 0, _flags = 0;
};

#define FW_BAND_WIPE(cls)                                           \
    class cls : public BandWipe {                                   \
        DECLARE_SERIAL(cls)                                         \
        FW_DECLARE_MEMCLASS()                                       \
                                                                    \
    public:                                                         \
        cls() = default;                                            \
        cls(int name_id, double range_start, double range_end, int bands, int flags); \
        cls(const cls& other) = default;                            \
        RefObject* Clone() const override { return new cls(*this); } \
        std::string GetTypeName() const override;                   \
        int CreateAlphaDib(Dib* dib) override;                      \
                                                                    \
    protected:                                                      \
        void UpdateNameId() override;                               \
    };

FW_BAND_WIPE(HorizontalStreak)
FW_BAND_WIPE(VerticalStreak)
FW_BAND_WIPE(HorizontalSnake)
FW_BAND_WIPE(VerticalSnake)
#undef FW_BAND_WIPE

class CheckerboardWipe : public Wipe {
    FW_WIPE_MEMBER_COMMON(CheckerboardWipe)
    CheckerboardWipe(int name_id, double range_start, double range_end, int horizontal, int vertical, int flags);

private:
    int32_t _horizontal = 0, _vertical = 0, _flags = 0;
};

class SpiralWipe : public Wipe {
    FW_WIPE_MEMBER_COMMON(SpiralWipe)
    SpiralWipe(int name_id, double range_start, double range_end, int pinwheel, int spins, int spokes);
    int GetPiconIdForName(int) const override { return 0; }
    int GetSpins() const { return _spins; }

private:
    int32_t _pinwheel = 0, _spins = 0, _spokes = 0;
};

#undef FW_WIPE_MEMBER_COMMON

}  // namespace fw
