/*
 * Holds the encoder settings as one record and keeps them within the limits of the chosen MPEG
 * version, profile, level and disc constraint. Read fills the record from numbered parameters and
 * Write sends it back. A user's change goes through Change, which works on a copy: Apply sets the
 * value and adjusts what it directly affects, then MakeConsistent raises the level to suit the
 * picture and cuts rates and buffer to that level's limits. The copy replaces the record only if
 * it differs. Both steps use the picture size and rate, so ReadInput has to run before them.
 */
#include "filters/mpeg/encoder/encoder_page_model.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace fw::mpeg {
namespace {

struct LevelLimits {
    LONG level;  // 0 for the 4:2:2 rows
    LONG width, height;
    double luma_rate;
    LONG bit_rate;
    LONG vbv;
};
// Main profile by level, then 4:2:2 at main and high level.
constexpr LevelLimits kLimits[] = {
    {kLevelLow, 352, 288, 3041280, 4000000, 29},          {kLevelMain, 720, 576, 10368000, 15000000, 112},
    {kLevelHigh1440, 1440, 1088, 47001600, 60000000, 448}, {kLevelHigh, 1920, 1088, 62668800, 80000000, 597},
};
constexpr LevelLimits k422Main{0, 720, 608, 11059200, 50000000, 576};
constexpr LevelLimits k422High{0, 1920, 1088, 62668800, 300000000, 2880};

// A constraint is stored as this code in parameter 249 with one of the values below in 248; the
// values are indexed by Constraint, with 0 for off.
constexpr LONG kConstraintCode = 401;
constexpr LONG kConstraintValues[] = {0, 607456, 1900000, 3920000};

constexpr LONG kMpeg1MaxRate = 104000000;
constexpr LONG kMpeg1MaxVbv = 1024;

// A higher level has a smaller code.
bool Higher(LONG level, LONG than) { return level < than; }

const LevelLimits& RowOf(LONG level) {
    for (const LevelLimits& row : kLimits) {
        if (row.level == level) return row;
    }
    return kLimits[1];
}

// Rates arrive as thousandths turned into a double, so equality would be unreliable; the tolerance
// still tells 29.97 from 30.
bool Near(double a, double b) { return std::fabs(a - b) <= 0.001; }

}  // namespace

EncoderPageModel::EncoderPageModel(IGetSetParam* params) {
    Attach(params);
    ReadInput();
    Read();
}

void EncoderPageModel::Attach(IGetSetParam* params) { _params = params; }

// The rate parameter is in thousandths, 29970 for 29.97. The starting values 0, 0 and 25000 stand
// where a call leaves them alone.
void EncoderPageModel::ReadInput() {
    if (!_params) return;
    LONG width = 0, height = 0, rate = 25000;
    _params->GetParam(6, &width);
    _params->GetParam(7, &height);
    _params->GetParam(220, &rate);
    _width = width;
    _height = height;
    _rate = double(rate) * 0.001;
}

void EncoderPageModel::Read() {
    if (!_params) return;
    EncoderRecord r;
    auto get = [&](LONG id, LONG fallback) {
        LONG value = fallback;
        return SUCCEEDED(_params->GetParam(id, &value)) ? value : fallback;
    };
    r.realtime = get(237, 0) != 0;
    r.swap_fields = get(255, 0) != 0;
    r.mpeg = get(233, 2);
    // Scales 0 to 10000 down to 0 to 7, rounding down. Write rounds up so that the step survives:
    // 5 is written as 7143, and 7143 * 7 / 10000 is 5 again, where 7142 would give 4.
    r.quality = get(1, 0) * 7 / 10000;
    r.gop = get(229, 12);
    r.p_distance = get(230, 3);
    r.vbr = get(231, 0) != 0;
    r.peak = get(228, 8000000);
    r.average = get(236, 6000000);
    r.search = get(232, 4);
    r.interlace = get(11, 0);
    r.min_q = get(234, 2);
    r.yuv422 = get(238, 0) != 0;
    r.closed_gop = get(235, 0) != 0;
    r.aspect = get(239, 0);
    r.vbv_level = get(241, 87);
    r.vbv_size = get(243, 112);
    r.dc = get(244, 8);
    const LONG code = get(249, 0), value = get(248, 0);
    r.constraint = Constraint::kOff;
    for (int c = 1; c <= 3; ++c) {
        if (code == kConstraintCode && value == kConstraintValues[c]) r.constraint = Constraint(c);
    }
    r.profile = get(202, kProfileMain);
    r.level = get(201, kLevelMain);
    MakeConsistent(&r);
    _record = r;
}

HRESULT EncoderPageModel::Write() {
    if (!_params) return E_UNEXPECTED;
    const EncoderRecord& r = _record;
    const LONG code = r.constraint == Constraint::kOff ? 0 : kConstraintCode;
    const LONG value = kConstraintValues[int(r.constraint)];
    const std::pair<LONG, LONG> values[] = {
        {237, r.realtime}, {255, r.swap_fields}, {233, r.mpeg}, {1, (r.quality * 10000 + 6) / 7},
        {229, r.gop}, {230, r.p_distance}, {231, r.vbr}, {228, r.peak}, {236, r.average}, {232, r.search},
        {11, r.interlace}, {234, r.min_q}, {238, r.yuv422}, {235, r.closed_gop}, {239, r.aspect}, {240, 0},
        {241, r.vbv_level}, {243, r.vbv_size}, {244, r.dc}, {249, code}, {248, value}, {250, 6}, {251, 6},
        {252, 6}, {253, -1}, {254, 0}, {202, r.profile}, {201, r.level},
    };
    // A failure doesn't stop the rest: the remaining parameters are still set, and the first
    // failure is returned.
    HRESULT first = S_OK;
    for (const auto& [id, v] : values) {
        const HRESULT hr = _params->SetParam(id, v);
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
}

bool EncoderPageModel::FormatFits(Constraint c) const {
    const bool pal = Near(_rate, 25.0), ntsc = Near(_rate, 29.97), film = Near(_rate, 23.976);
    switch (c) {
        case Constraint::kVcd:
            return _width == 352 && ((_height == 288 && pal) || (_height == 240 && (ntsc || film)));
        case Constraint::kSvcd:
            return _width == 480 && ((_height == 576 && pal) || (_height == 480 && ntsc));
        case Constraint::kDvd:
            return (_width == 720 || _width == 704 || _width == 352) &&
                   (((_height == 576 || _height == 288) && pal) || ((_height == 480 || _height == 240) && ntsc));
        default:
            return true;
    }
}

// Adds the record's own limits to those of the picture. MakeConsistent drops a constraint that
// fails here, so what ApplyConstraint sets must pass.
bool EncoderPageModel::FullyFits(Constraint c, const EncoderRecord& r) const {
    if (!FormatFits(c)) return false;
    const bool standard_aspect = r.aspect == 0 || r.aspect == 1;
    const LONG gop_limit_low = _rate <= 25.0 + 0.001;
    switch (c) {
        case Constraint::kVcd:
            return r.peak <= 1150000 && r.vbv_size <= 20 && r.dc <= 8 && standard_aspect && !r.vbr &&
                   r.gop <= (gop_limit_low ? 25 : 30);
        case Constraint::kSvcd:
            return r.peak <= 2500000 && r.profile == kProfileMain && r.level == kLevelMain && r.vbv_size <= 112 &&
                   r.dc <= 8 && standard_aspect && r.gop <= (gop_limit_low ? 13 : 16);
        case Constraint::kDvd:
            return (r.profile == kProfileMain || r.profile == kProfileSimple) && r.level == kLevelMain &&
                   r.vbv_size <= 112 && r.dc <= 8 && standard_aspect && (r.aspect == 0 || _height > 288) &&
                   r.peak <= 8500000 && r.gop <= (gop_limit_low ? 13 : 16);
        default:
            return true;
    }
}

// The order matters: the level is settled from the picture, then the profile corrects it, and only
// then are rate and buffer cut to the level's row, with the constraint judged last on the final
// values.
void EncoderPageModel::MakeConsistent(EncoderRecord* r) const {
    if (r->average > r->peak) r->average = r->peak;
    if (_height <= 288) r->interlace = 0;
    if (r->interlace == 0) r->swap_fields = false;
    if (r->mpeg == 1) {
        r->interlace = 0;
        r->swap_fields = false;
        r->yuv422 = false;
        r->dc = 8;
        r->search = std::min<LONG>(r->search, 10);
        if (r->aspect == 3) r->aspect = 0;
        r->peak = std::min(r->peak, kMpeg1MaxRate);
        r->vbv_size = std::min(r->vbv_size, kMpeg1MaxVbv);
        if (r->constraint != Constraint::kVcd || !FullyFits(Constraint::kVcd, *r)) r->constraint = Constraint::kOff;
        return;
    }
    const double luma = double(_width) * double(_height) * _rate;
    if (r->profile != kProfile422) {
        // Finds the lowest level that holds the picture and raises to it, but doesn't lower a
        // higher choice. 1280 by 720 at 25 is 23040000 luma samples a second, so Main Level
        // becomes H1440 Level; a picture beyond every row needs High Level.
        LONG needed = kLevelHigh;
        for (const LevelLimits& row : kLimits) {
            if (_width <= row.width && _height <= row.height && luma <= row.luma_rate) {
                needed = row.level;
                break;
            }
        }
        if (Higher(needed, r->level)) {
            r->level = needed;
            // Simple Profile would be forced back to Main Level below, so it gives way to Main
            // Profile.
            if (r->profile == kProfileSimple) r->profile = kProfileMain;
        }
    } else if (_width > 720 || _height > 608 || luma > k422Main.luma_rate) {
        r->level = kLevelHigh;
    }
    switch (r->profile) {
        case kProfile422:
            if (r->level != kLevelMain && r->level != kLevelHigh) r->level = kLevelMain;
            break;
        case kProfileHigh:
            if (r->level == kLevelLow) r->level = kLevelMain;
            break;
        // Simple Profile goes with a P distance of 1, closed GOPs and Main Level, and shares the
        // 4:2:2 and DC limits of Main Profile below.
        case kProfileSimple:
            r->p_distance = 1;
            r->closed_gop = true;
            r->level = kLevelMain;
            [[fallthrough]];
        case kProfileMain:
            r->yuv422 = false;
            r->dc = std::min<LONG>(r->dc, 10);
            break;
        default:
            break;
    }
    const LevelLimits& row = r->profile == kProfile422 ? (r->level == kLevelHigh ? k422High : k422Main) : RowOf(r->level);
    r->peak = std::min(r->peak, row.bit_rate);
    r->vbv_size = std::min(r->vbv_size, row.vbv);
    // The peak may just have been cut, for example from 20000000 to 15000000 at Main Level, so the
    // average is checked again.
    if (r->average > r->peak) r->average = r->peak;
    if (r->constraint == Constraint::kVcd) r->constraint = Constraint::kOff;
    // A constraint doesn't hold settings back: a DVD record whose peak is raised to 9000000
    // exceeds the 8500000 limit and becomes unconstrained.
    if (r->constraint != Constraint::kOff && !FullyFits(r->constraint, *r)) r->constraint = Constraint::kOff;
}

// Raises the level to one that allows the rate, since MakeConsistent would otherwise cut the rate
// to the old level's limit: 20000000 at Main Level moves to H1440 Level. A rate above the highest
// limit gets a message here and is cut later, 90000000 to 80000000.
void EncoderPageModel::PeakLevelRules(LONG rate, EncoderRecord* r, std::string* message) const {
    if (r->mpeg == 1) {
        if (rate > kMpeg1MaxRate) *message = "Max Bit Rate is 104000000 with MPEG 1";
        return;
    }
    if (r->profile != kProfile422) {
        LONG needed = kLevelHigh;
        for (const LevelLimits& row : kLimits) {
            if (rate <= row.bit_rate) {
                needed = row.level;
                break;
            }
        }
        if (Higher(needed, r->level)) {
            r->level = needed;
            if (r->profile == kProfileSimple) r->profile = kProfileMain;
        }
        if (rate > kLimits[3].bit_rate) *message = "Bit Rate exceeds High Level limit";
    } else {
        if (rate > k422Main.bit_rate) r->level = kLevelHigh;
        if (rate > k422High.bit_rate) *message = "Bit Rate exceeds 422P@HL limit";
    }
}

std::string EncoderPageModel::ApplyConstraint(Constraint c, EncoderRecord* r) const {
    if (c == Constraint::kOff) {
        r->constraint = Constraint::kOff;
        return "";
    }
    static const char* const kRefusals[] = {"", "Resolution/Frame Rate not within VCD specifications",
                                            "Resolution/Frame Rate not within SVCD specification",
                                            "Resolution/Frame Rate not within DVD specification"};
    if (!FormatFits(c)) return kRefusals[int(c)];
    // Choosing VCD again keeps the user's later adjustments; the other two load their presets
    // anew.
    if (c == Constraint::kVcd && r->constraint == Constraint::kVcd) return "";
    const bool above25 = _rate > 25.0 + 0.001;
    // With the P distance of 3 set below, a closed GOP is one picture longer than a multiple of 3,
    // 13 or 16, and an open one is a multiple, 12 or 15.
    const LONG gop = above25 ? (r->closed_gop ? 16 : 15) : (r->closed_gop ? 13 : 12);
    auto standard_aspect = [&] {
        if (r->aspect != 0 && r->aspect != 1) r->aspect = 0;
    };
    switch (c) {
        case Constraint::kVcd:
            r->mpeg = 1;
            // The average and dc aren't set here: MakeConsistent lowers the one to the peak and
            // sets the other to 8 for MPEG 1.
            r->peak = 1150000;
            r->min_q = 4;
            r->vbr = false;
            r->vbv_size = 20;
            r->vbv_level = 87;
            standard_aspect();
            break;
        case Constraint::kSvcd:
            r->level = kLevelMain;
            r->dc = 8;
            r->mpeg = 2;
            r->profile = kProfileMain;
            r->peak = 2500000;
            r->average = 2400000;
            r->min_q = 4;
            r->vbr = true;
            r->vbv_size = 112;
            r->vbv_level = 87;
            standard_aspect();
            break;
        default:
            r->mpeg = 2;
            r->profile = kProfileMain;
            r->level = kLevelMain;
            if (r->peak > 8500000) {
                r->peak = 8500000;
                r->average = 8000000;
            }
            r->dc = 8;
            r->min_q = 2;
            r->vbr = true;
            r->vbv_size = 112;
            r->vbv_level = 87;
            if (r->aspect == 2 || r->aspect == 3) r->aspect = 0;
            // FullyFits accepts 16:9 only above 288 lines, so without this a 288-line picture
            // would lose the constraint at once.
            if (r->aspect == 1 && _height < 480) r->aspect = 0;
            break;
    }
    r->p_distance = 3;
    r->gop = gop;
    r->constraint = c;
    return "";
}

// Changes a copy, so a refusal can simply return. Several cases also move another setting, because
// MakeConsistent would otherwise undo the value just chosen.
std::string EncoderPageModel::Apply(int control, LONG value, EncoderRecord* r) const {
    std::string message;
    switch (control) {
        case kPeakEdit:
            r->peak = value;
            PeakLevelRules(value, r, &message);
            if (r->mpeg == 1 && value > kMpeg1MaxRate) r->peak = kMpeg1MaxRate;
            break;
        case kAverageEdit:
            r->average = value;
            if (r->mpeg == 1 && value > kMpeg1MaxRate) message = "Max Bit Rate is 104000000 with MPEG 1";
            if (r->average > r->peak) {
                // The new average wins over the peak: with a peak of 8000000, an average of
                // 9000000 lifts the peak to 9000000 rather than being cut.
                r->peak = r->average;
                PeakLevelRules(r->peak, r, &message);
            }
            break;
        case kPDistanceList:
            r->p_distance = value;
            // A closed GOP must be longer than the P distance, an open one at least as long: a
            // distance of 3 needs 4 or 3 pictures.
            r->gop = std::max(r->gop, r->closed_gop ? value + 1 : value);
            if (value > 1 && r->profile == kProfileSimple) r->profile = kProfileMain;
            break;
        case kGopList:
            r->gop = value;
            if (value == 1) {
                r->closed_gop = true;
                r->p_distance = 1;
            } else if (r->closed_gop) {
                r->p_distance = std::min(r->p_distance, value - 1);
            } else {
                // An open GOP needs a distance of at least 2. The clamp requires value to be 2 or
                // more; 1 is handled above and the list has nothing smaller.
                r->p_distance = std::clamp<LONG>(r->p_distance, 2, value);
            }
            break;
        case kClosedGopButton:
            r->closed_gop = true;
            r->p_distance = r->gop == 1 ? 1 : std::min(r->p_distance, r->gop - 1);
            break;
        case kOpenGopButton:
            r->closed_gop = false;
            // Lifts both to the smallest open GOP, and leaves Simple Profile, which would close it
            // again.
            if (r->gop == 1) r->gop = 2;
            if (r->p_distance == 1) r->p_distance = 2;
            if (r->profile == kProfileSimple) r->profile = kProfileMain;
            break;
        case kSearchList:
            if (r->mpeg == 1 && value > 10) return "Maximum Search is 10 with MPEG 1";
            r->search = value;
            break;
        case kInterlacedBox:
            // 0 is progressive, 2 is top field first and 3 the other order; ticking an already
            // interlaced record keeps 3.
            r->interlace = value != 0 ? (r->interlace == 3 ? 3 : 2) : 0;
            break;
        case kTopFirstBox:
            if (r->interlace != 0) r->interlace = value != 0 ? 2 : 3;
            break;
        case kMinQList: r->min_q = value; break;
        case kQualityList: r->quality = value; break;
        case kFieldOrderBox2: r->swap_fields = value != 0; break;
        case kOfflineButton: r->realtime = false; break;
        case kRealtimeButton: r->realtime = true; break;
        case kMpeg1Button: r->mpeg = 1; break;
        case kMpeg2Button: r->mpeg = 2; break;
        case kVbrButton: r->vbr = true; break;
        case kCbrButton: r->vbr = false; break;
        case kYuv422Box:
            r->yuv422 = value != 0;
            if (r->yuv422 && r->profile > kProfileHigh) r->profile = kProfile422;
            break;
        case kVbvSizeEdit:
            r->vbv_size = value;
            if (r->mpeg == 1) {
                if (value > kMpeg1MaxVbv) message = "Max Video Buffer is 1024 with MPEG 1";
            } else if (r->profile != kProfile422) {
                // Raises the level as PeakLevelRules does, by buffer size: 200 at Main Level,
                // whose limit is 112, moves to H1440 Level.
                LONG needed = kLevelHigh;
                for (const LevelLimits& row : kLimits) {
                    if (value <= row.vbv) {
                        needed = row.level;
                        break;
                    }
                }
                if (Higher(needed, r->level)) {
                    r->level = needed;
                    if (r->profile == kProfileSimple) r->profile = kProfileMain;
                }
                if (value > kLimits[3].vbv) message = "Video Buffer exceeds High Level limit";
            } else {
                if (value > k422Main.vbv) r->level = kLevelHigh;
                if (value > k422High.vbv) message = "Video Buffer exceeds 422P@HL limit";
            }
            break;
        case kVbvLevelEdit: r->vbv_level = value; break;
        case kDcList:
            r->dc = value;
            if (value == 11 && (r->profile == kProfileSimple || r->profile == kProfileMain)) r->profile = kProfile422;
            break;
        case kAspectList:
            if (value == 3 && r->mpeg == 1) return "No 2.21:1 DAR with MPEG 1";
            r->aspect = value;
            break;
        case kProfileList: {
            const double luma = double(_width) * double(_height) * _rate;
            if (value == kProfileSimple) {
                if (r->level == kLevelLow) {
                    r->level = kLevelMain;
                } else if (r->level != kLevelMain && (_width > 720 || _height > 576 || luma > 10368000)) {
                    return "Resolution/Frame Rate requires more than SP@ML";
                }
                r->profile = value;
            } else {
                r->profile = value;
                if ((value == kProfileHigh || value == kProfile422) && r->level == kLevelLow) r->level = kLevelMain;
                // 4:2:2 has no H1440 row; without this step MakeConsistent could take the level
                // down to Main Level.
                if (value == kProfile422 && r->level == kLevelHigh1440) r->level = kLevelHigh;
            }
            break;
        }
        case kLevelList: {
            const double luma = double(_width) * double(_height) * _rate;
            r->level = value;
            const LevelLimits& row = RowOf(value);
            const bool exceeds = _width > row.width || _height > row.height || luma > row.luma_rate;
            if (value == kLevelHigh) {
                if (r->yuv422 && r->profile != kProfileHigh) r->profile = kProfile422;
                if (!r->yuv422 && r->profile == kProfileSimple) r->profile = kProfileMain;
            } else if (exceeds) {
                // Only a message: outside 422 Profile, MakeConsistent raises the level again to
                // what the picture needs.
                message = "Resolution/Frame Rate requires higher level";
            } else if (value == kLevelLow) {
                r->profile = kProfileMain;
            } else if (value == kLevelHigh1440) {
                r->profile = r->yuv422 ? kProfileHigh : kProfileMain;
            }
            break;
        }
        case kConstraintList: return ApplyConstraint(Constraint(std::clamp<LONG>(value, 0, 3)), r);
        default: break;
    }
    return message;
}

std::string EncoderPageModel::Change(int control, LONG value) {
    // An edit's negative number counts as the largest integer.
    if ((control == kPeakEdit || control == kAverageEdit || control == kVbvSizeEdit || control == kVbvLevelEdit) &&
        value < 0) {
        value = 0x7FFFFFFF;
    }
    EncoderRecord copy = _record;
    std::string message = Apply(control, value, &copy);
    MakeConsistent(&copy);
    // Compared after the rules have run, so a change they undo doesn't mark the page as changed.
    // The single space tells the caller that something changed without a remark.
    if (!(copy == _record)) {
        _record = copy;
        changed = true;
        if (message.empty()) message.push_back(' ');
    }
    return message;
}

// Takes the lower-case names exactly. An empty result means that nothing was refused; the space
// from Change is dropped.
std::string EncoderPageModel::Constrain(const std::string& name) {
    const std::pair<const char*, Constraint> names[] = {
        {"off", Constraint::kOff}, {"vcd", Constraint::kVcd}, {"svcd", Constraint::kSvcd}, {"dvd", Constraint::kDvd}};
    for (const auto& [text, c] : names) {
        if (name == text) {
            const std::string message = Change(kConstraintList, LONG(c));
            return message == " " ? "" : message;
        }
    }
    return "no constraint named " + name;
}

}  // namespace fw::mpeg
