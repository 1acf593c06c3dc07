#pragma once

// What the video encoder's settings page works on, with no window: the settings record read from
// and written to the filter through its public ids, the rules that keep it within the MPEG-1 and
// MPEG-2 profile and level limits and the VCD, SVCD and DVD constraints, and what each control's
// change does to it, with the message the page shows.

#include <string>

#include "common/codec/params.h"
#include "platform/object/com_ptr.h"

namespace fw::mpeg {

enum class Constraint { kOff = 0, kVcd = 1, kSvcd = 2, kDvd = 3 };

// Profile and level codes of the record.
inline constexpr LONG kProfile422 = 0, kProfileHigh = 1, kProfileMain = 4, kProfileSimple = 5;
inline constexpr LONG kLevelHigh = 4, kLevelHigh1440 = 6, kLevelMain = 8, kLevelLow = 10;

struct EncoderRecord {
    bool realtime = false;
    bool swap_fields = false;
    LONG mpeg = 2;
    LONG quality = 4;  // 0-7
    LONG gop = 12;
    LONG p_distance = 3;
    bool vbr = false;
    LONG peak = 8000000;
    LONG average = 6000000;
    LONG search = 4;
    LONG interlace = 0;  // 0, 2 top field first, 3 bottom field first
    LONG min_q = 2;
    bool yuv422 = false;
    bool closed_gop = false;
    LONG aspect = 0;  // 0 4:3, 1 16:9, 2 1:1, 3 2.21:1
    LONG vbv_level = 87;
    LONG vbv_size = 112;
    LONG dc = 8;
    Constraint constraint = Constraint::kOff;
    LONG profile = kProfileMain;
    LONG level = kLevelMain;

    bool operator==(const EncoderRecord&) const = default;
};

// The page's controls, as dialog control ids.
enum EncoderControl : int {
    kOfflineButton = 1001,
    kRealtimeButton = 1002,
    kFieldOrderBox2 = 1003,
    kMpeg1Button = 1004,
    kMpeg2Button = 1005,
    kQualityList = 1006,
    kGopList = 1007,
    kPDistanceList = 1008,
    kVbrButton = 1009,
    kCbrButton = 1010,
    kPeakEdit = 1011,
    kAverageEdit = 1012,
    kSearchList = 1013,
    kInterlacedBox = 1014,
    kTopFirstBox = 1015,
    kMinQList = 1016,
    kYuv422Box = 1017,
    kClosedGopButton = 1018,
    kOpenGopButton = 1019,
    kAspectList = 1020,
    kVbvLevelEdit = 1021,
    kVbvSizeEdit = 1022,
    kDcList = 1023,
    kConstraintList = 1024,
    kProfileList = 1025,
    kLevelList = 1026,
    kResolutionText = 1027,
    kStatusText = 1028,
};

class EncoderPageModel {
public:
    EncoderPageModel() = default;
    // Reads the input's size and rate and the record, made consistent.
    explicit EncoderPageModel(IGetSetParam* params);

    void Attach(IGetSetParam* params);
    void ReadInput();
    void Read();
    // Writes the whole record in the filter's order; the first failure.
    HRESULT Write();

    // A control's new value (a list's value, a box's or button's 0/1, an edit's number) on a copy of
    // the record, made consistent and taken when it differs; the status message, or "" for none.
    std::string Change(int control, LONG value);
    // "off", "vcd", "svcd" or "dvd" as the "Constrain to" list chooses it.
    std::string Constrain(const std::string& name);

    // The rules on their own.
    void MakeConsistent(EncoderRecord* r) const;
    bool FormatFits(Constraint c) const;
    bool FullyFits(Constraint c, const EncoderRecord& r) const;

    const EncoderRecord& Record() const { return _record; }
    void SetRecord(const EncoderRecord& r) { _record = r; }
    void SetInput(LONG width, LONG height, double rate) {
        _width = width;
        _height = height;
        _rate = rate;
    }
    LONG Width() const { return _width; }
    LONG Height() const { return _height; }
    double Rate() const { return _rate; }
    // Set by a change that altered the record; the page clears it when applied.
    bool changed = false;

private:
    std::string Apply(int control, LONG value, EncoderRecord* r) const;
    std::string ApplyConstraint(Constraint c, EncoderRecord* r) const;
    void PeakLevelRules(LONG rate, EncoderRecord* r, std::string* message) const;

    ComPtr<IGetSetParam> _params;
    EncoderRecord _record;
    LONG _width = 0, _height = 0;
    double _rate = 25.0;
};

}  // namespace fw::mpeg
