/*
 * Reads and sets the sound card's mixer through three layers: an open device, a line of it and a
 * control on that line. A line object is itself the system's line record, so a query overwrites
 * its fields, and control lookups work on whatever line was queried last. Selecting a line
 * therefore comes before building a control, whose constructor looks itself up on the line and
 * keeps the outcome in _valid. Values then pass through ReadValues and WriteValues, which exchange
 * plain numbers by channel and item. When the mixer did not open, lines and controls answer
 * failure without calling the system.
 */
#include "app/media/audio/mixer_lines.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "app/foundation/app_services.h"
#include "platform/object/gdi_types.h"

namespace fw {
namespace {

constexpr DWORD kMaxControls = 16;
// The size of the text array in ReadTexts; ListCount keeps item counts within it.
constexpr DWORD kMaxItems = 16;

// Distinguishes case, unlike ItemMatches: "Vol" is found in "Volume Control" but not in "VOLUME".
bool Contains(const char* text, const std::string& name) {
    return std::string_view(text).find(name) != std::string_view::npos;
}
std::string Upper(std::string text) {
    // The cast matters for accented letters: toupper is undefined for the negative values a plain
    // char can have.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
// A part of the item's name is enough, in any case: "mic" matches "Microphone".
bool ItemMatches(const std::string& item, const std::string& name) {
    return Upper(item).find(Upper(name)) != std::string::npos;
}

struct TypeName {
    DWORD type;
    const char* name;
};
constexpr TypeName kTypeNames[] = {
    {MIXERCONTROL_CONTROLTYPE_CUSTOM, "Custom"},
    {MIXERCONTROL_CONTROLTYPE_BOOLEANMETER, "Boolean Meter"},
    {MIXERCONTROL_CONTROLTYPE_SIGNEDMETER, "Signed Meter"},
    {MIXERCONTROL_CONTROLTYPE_PEAKMETER, "Peak Meter"},
    {MIXERCONTROL_CONTROLTYPE_UNSIGNEDMETER, "Unsigned Meter"},
    {MIXERCONTROL_CONTROLTYPE_BOOLEAN, "Boolean"},
    {MIXERCONTROL_CONTROLTYPE_ONOFF, "On/Off"},
    {MIXERCONTROL_CONTROLTYPE_MUTE, "Mute"},
    {MIXERCONTROL_CONTROLTYPE_MONO, "Mono"},
    {MIXERCONTROL_CONTROLTYPE_LOUDNESS, "Loudness"},
    {MIXERCONTROL_CONTROLTYPE_STEREOENH, "Stereo Enhance"},
    {MIXERCONTROL_CONTROLTYPE_BUTTON, "Button"},
    {MIXERCONTROL_CONTROLTYPE_DECIBELS, "Decibels"},
    {MIXERCONTROL_CONTROLTYPE_SIGNED, "Signed"},
    {MIXERCONTROL_CONTROLTYPE_UNSIGNED, "Unsigned"},
    {MIXERCONTROL_CONTROLTYPE_PERCENT, "Percent"},
    {MIXERCONTROL_CONTROLTYPE_SLIDER, "Slider"},
    {MIXERCONTROL_CONTROLTYPE_PAN, "Pan"},
    {MIXERCONTROL_CONTROLTYPE_QSOUNDPAN, "QSound Pan"},
    {MIXERCONTROL_CONTROLTYPE_FADER, "Fader"},
    {MIXERCONTROL_CONTROLTYPE_VOLUME, "Volume"},
    {MIXERCONTROL_CONTROLTYPE_BASS, "Bass"},
    {MIXERCONTROL_CONTROLTYPE_TREBLE, "Treble"},
    {MIXERCONTROL_CONTROLTYPE_EQUALIZER, "Equalizer"},
    {MIXERCONTROL_CONTROLTYPE_SINGLESELECT, "Single Select"},
    {MIXERCONTROL_CONTROLTYPE_MUX, "Mux"},
    {MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT, "Multiple Select"},
    {MIXERCONTROL_CONTROLTYPE_MIXER, "Mixer"},
    {MIXERCONTROL_CONTROLTYPE_MICROTIME, "Micro Time"},
    {MIXERCONTROL_CONTROLTYPE_MILLITIME, "Milli Time"},
};
// Holds the table to its length, so an entry added or dropped has to change this number too.
static_assert(std::size(kTypeNames) == 30);

}  // namespace

// ---- Device -------------------------------------------------------------------------------------

MixerDevice::MixerDevice(UINT device) : _device(device) {
    // The capabilities and the open are asked for separately, and both answers are kept. A failed
    // open leaves the object usable, with lines built on it refusing their work.
    _caps.device = device;
    _caps.result = mixerGetDevCapsA(device, &_caps.caps, sizeof(MIXERCAPSA));
    _open_result = mixerOpen(&_handle, device, 0, 0, 0);
    _opened = _open_result == MMSYSERR_NOERROR;
}

MixerDevice::~MixerDevice() {
    // Lines copy this handle when they are built, so they must not be used once the device is
    // gone.
    if (_opened)
        _open_result = mixerClose(_handle);
}

std::string MixerControl::GetTypeName() const {
    for (const TypeName& entry : kTypeNames)
        if (entry.type == _record.dwControlType)
            return entry.name;
    return "Unknown type";
}

// ---- Lines --------------------------------------------------------------------------------------

MixerLine::MixerLine(MixerDevice* device) : MIXERLINEA{}, _device(device) {
    // The system reads the structure's size to know its layout, so it has to be set before the
    // first query.
    cbStruct = sizeof(MIXERLINEA);
    // Taken once, at construction: the line does not notice a change in the device afterwards.
    _mixer_open = device->IsOpen();
    if (_mixer_open)
        _handle = device->GetHandle();
}

MMRESULT MixerLine::Query(DWORD flags) {
    // The object passes itself as the record. The caller fills in dwDestination, and dwSource for
    // a source query; a success replaces the name, line id and counts with those of the line
    // found.
    _last_result = mixerGetLineInfoA(_handle, this, flags);
    return _last_result;
}

bool MixerLine::GetSourceNames(std::vector<std::string>* names) {
    names->clear();
    if (!_mixer_open)
        return false;
    // Saved before the loop, because the queries overwrite cConnections with the count of the
    // source just read.
    const DWORD count = cConnections;
    dwDestination = 0;
    for (DWORD i = 0; i < count; ++i) {
        dwSource = i;
        if (Query(MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR)
            names->push_back(szName);
    }
    // The record now describes the last source queried, so a line must be selected again before
    // its controls are used.
    _found = false;
    return true;
}

bool MixerLine::GetControlByType(DWORD type, MixerControl* control) {
    if (!_mixer_open || cControls == 0)
        return false;
    MIXERCONTROLA record{};
    MIXERLINECONTROLSA query{};
    query.cbStruct = sizeof(query);
    // The line id comes from the last successful query, so a line has to be selected before this
    // call.
    query.dwLineID = dwLineID;
    query.dwControlType = type;
    query.cControls = 1;
    query.cbmxctrl = sizeof(MIXERCONTROLA);
    query.pamxctrl = &record;
    _last_result = mixerGetLineControlsA(_handle, &query, MIXER_GETLINECONTROLSF_ONEBYTYPE);
    if (_last_result == MMSYSERR_NOERROR)
        *control = record;
    return _last_result == MMSYSERR_NOERROR;
}

bool MixerLine::GetVolumeControl(MixerControl* c) { return _mixer_open && GetControlByType(MIXERCONTROL_CONTROLTYPE_VOLUME, c); }
bool MixerLine::GetPeakMeterControl(MixerControl* c) { return _mixer_open && GetControlByType(MIXERCONTROL_CONTROLTYPE_PEAKMETER, c); }
bool MixerLine::GetMuteControl(MixerControl* c) { return _mixer_open && GetControlByType(MIXERCONTROL_CONTROLTYPE_MUTE, c); }
bool MixerLine::GetMuxControl(MixerControl* c) { return _mixer_open && GetControlByType(MIXERCONTROL_CONTROLTYPE_MUX, c); }
bool MixerLine::GetMixerSelectControl(MixerControl* c) { return _mixer_open && GetControlByType(MIXERCONTROL_CONTROLTYPE_MIXER, c); }

bool MixerLine::GetControls(std::vector<MixerControl>* controls) {
    // A line without controls answers false, the same as a failed query.
    if (!_mixer_open || cControls == 0)
        return false;
    MIXERCONTROLA records[kMaxControls]{};
    MIXERLINECONTROLSA query{};
    query.cbStruct = sizeof(query);
    query.dwLineID = dwLineID;
    query.cControls = std::min(cControls, kMaxControls);
    query.cbmxctrl = sizeof(MIXERCONTROLA);
    query.pamxctrl = records;
    _last_result = mixerGetLineControlsA(_handle, &query, MIXER_GETLINECONTROLSF_ALL);
    if (_last_result != MMSYSERR_NOERROR)
        return false;
    controls->assign(cControls, MixerControl());
    for (DWORD i = 0; i < cControls; ++i) (*controls)[i] = records[i];
    return true;
}

// The first control whose name contains `name` wins, in the driver's order, and case counts.
// Without a match the caller's control is left as it was.
bool MixerLine::GetControlByName(MixerControl* control, const std::string& name) {
    std::vector<MixerControl> controls;
    if (!GetControls(&controls))
        return false;
    for (const MixerControl& each : controls)
        if (Contains(each._record.szName, name)) {
            *control = each;
            return true;
        }
    return false;
}

bool MixerLine::GetControlByClass(DWORD control_class, MIXERCONTROLA* record) {
    std::vector<MixerControl> controls;
    if (!GetControls(&controls))
        return false;
    for (const MixerControl& each : controls)
        if ((each.GetType() & 0xF0000000) == control_class) {
            *record = each._record;
            return true;
        }
    return false;
}

std::string MixerLine::ControlNamesText() {
    std::vector<MixerControl> controls;
    if (!_mixer_open || !GetControls(&controls))
        return {};
    std::string text = "Control names are:\n";
    char line[200];
    for (const MixerControl& each : controls) {
        // A mixer control's name has at most 64 characters with its terminator, so the line fits
        // the buffer.
        std::snprintf(line, sizeof(line), "<%s>, type 0x%x", each._record.szName, unsigned(each.GetType()));
        text += line;
        if (each.GetItemCount() != 0) {
            std::snprintf(line, sizeof(line), "; %d Multiple items", int(each.GetItemCount()));
            text += line;
        } else {
            text += "\n";
        }
    }
    return text;
}

void MixerLine::ShowControlNames() {
    const std::string text = ControlNamesText();
    if (!text.empty())
        ShowNotice(text, GetName());
}

DestMixerLine::DestMixerLine(MixerDevice* device, DWORD destination) : MixerLine(device) {
    if (!_mixer_open)
        return;
    dwDestination = destination;
    _found = Query(MIXER_GETLINEINFOF_DESTINATION) == MMSYSERR_NOERROR;
}

// The argument's type picks the constructor: a bool looks for the main recording or playback line,
// a DWORD takes a destination by index.
DestMixerLine::DestMixerLine(MixerDevice* device, bool recording) : MixerLine(device) {
    if (!_mixer_open)
        return;
    SelectMain(recording);
}

// Leaves the record on the first destination whose name contains `name`. After a failure it holds
// the last destination that could be read, and _found is false.
bool DestMixerLine::SelectByName(const std::string& name) {
    if (!_mixer_open)
        return false;
    _found = false;
    for (DWORD i = 0; i < _device->GetDestinationCount(); ++i) {
        dwDestination = i;
        Query(MIXER_GETLINEINFOF_DESTINATION);
        // The query's answer is tested as well, since after a failed query szName may still be
        // that of the line before.
        if (_last_result == MMSYSERR_NOERROR && Contains(szName, name)) {
            _found = true;
            break;
        }
    }
    return _found;
}

// Tries the names from the most telling to the least: "Rec" or "Vol", then "Mic", then a fixed
// index. A card that names its lines in another language is thus recorded through destination 1
// and played through destination 0.
bool DestMixerLine::SelectMain(bool recording) {
    if (SelectByName(recording ? "Rec" : "Vol"))
        return true;
    if (SelectByName("Mic"))
        return true;
    dwDestination = recording ? 1 : 0;
    _found = Query(MIXER_GETLINEINFOF_DESTINATION) == MMSYSERR_NOERROR;
    return _found;
}

SrcMixerLine::SrcMixerLine(MixerDevice* device, DestMixerLine* destination, DWORD source)
    : MixerLine(device), _destination(destination) {
    if (!_mixer_open)
        return;
    // Sources are numbered within their destination, so both indexes are needed to name one. The
    // destination must already be selected.
    dwDestination = destination->dwDestination;
    dwSource = source;
    _found = Query(MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR;
    _source = source;
}

// Selects nothing: SelectByName has to run before the line's controls can be used.
SrcMixerLine::SrcMixerLine(MixerDevice* device, DestMixerLine* destination)
    : MixerLine(device), _destination(destination) {}

SrcMixerLine::SrcMixerLine(MixerDevice* device, DestMixerLine* destination, const std::string& name)
    : MixerLine(device), _destination(destination) {
    if (!_mixer_open)
        return;
    SelectByName(name);
}

bool SrcMixerLine::SelectByName(const std::string& name) {
    if (!_mixer_open)
        return false;
    _found = false;
    dwDestination = _destination->dwDestination;
    // The count is read from the destination object, because this object's own cConnections
    // changes with the queries in the loop.
    for (DWORD i = 0; i < _destination->cConnections; ++i) {
        _source = i;
        dwSource = i;
        // Set again for each pass, since the query before may have rewritten the record.
        dwDestination = _destination->dwDestination;
        Query(MIXER_GETLINEINFOF_SOURCE);
        if (_last_result == MMSYSERR_NOERROR && Contains(szName, name)) {
            _found = true;
            break;
        }
    }
    return _found;
}

bool SrcMixerLine::GetSourceNames(std::vector<std::string>* names) {
    names->clear();
    if (!_mixer_open)
        return false;
    // Uses this object's record as scratch space, so the source selected before the call is lost.
    for (DWORD i = 0; i < _destination->cConnections; ++i) {
        _source = i;
        dwSource = i;
        dwDestination = _destination->dwDestination;
        if (Query(MIXER_GETLINEINFOF_SOURCE) == MMSYSERR_NOERROR)
            names->push_back(szName);
    }
    _found = false;
    return true;
}

SingleMixerLine::SingleMixerLine(MixerDevice* device) : MixerLine(device) {
    if (!_mixer_open)
        return;
    // Takes destination 0 without looking at names.
    dwDestination = 0;
    _found = Query(MIXER_GETLINEINFOF_DESTINATION) == MMSYSERR_NOERROR;
}

// ---- Controls -----------------------------------------------------------------------------------

bool LineControl::ReadValues(std::vector<LONG>* values, DWORD channels, DWORD items) {
    if (!_line->IsMixerOpen())
        return false;
    // Sized for one number per channel and item, with a control without items counting as one: 2
    // channels and 0 items give 2 numbers, 1 channel and 3 items give 3. It is zeroed first, so a
    // failed read leaves zeros.
    values->assign(size_t(channels) * std::max<DWORD>(1, items), 0);
    // 4 is the size in bytes of one value, a 32-bit LONG.
    MIXERCONTROLDETAILS details{sizeof(MIXERCONTROLDETAILS), _record.dwControlID, channels, items, 4, values->data()};
    return mixerGetControlDetailsA(_line->GetHandle(), &details, MIXER_GETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

bool LineControl::WriteValues(std::vector<LONG>& values, DWORD channels, DWORD items) {
    if (!_line->IsMixerOpen())
        return false;
    // The vector must have the size ReadValues gives for the same channels and items, as the
    // system reads that many values from it. The setters here read first and so meet this.
    MIXERCONTROLDETAILS details{sizeof(MIXERCONTROLDETAILS), _record.dwControlID, channels, items, 4, values.data()};
    return mixerSetControlDetails(_line->GetHandle(), &details, MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

bool LineControl::ReadTexts(std::vector<std::string>* texts, DWORD items) {
    texts->clear();
    // An item count of 0 means the control is no list, and there are no texts to ask for.
    if (!_line->IsMixerOpen() || items == 0)
        return false;
    // `items` must not exceed this array; callers pass ListCount, which sees to it.
    MIXERCONTROLDETAILS_LISTTEXTA entries[kMaxItems]{};
    MIXERCONTROLDETAILS details{sizeof(MIXERCONTROLDETAILS), _record.dwControlID, 1, items,
                                sizeof(MIXERCONTROLDETAILS_LISTTEXTA), entries};
    if (mixerGetControlDetailsA(_line->GetHandle(), &details, MIXER_GETCONTROLDETAILSF_LISTTEXT) != MMSYSERR_NOERROR)
        return false;
    for (DWORD i = 0; i < items; ++i) texts->push_back(entries[i].szName);
    return true;
}

DWORD LineControl::ListCount() const {
    return std::min(_record.cMultipleItems, kMaxItems);
}

// Unsigned arithmetic with truncating division, as the card's bounds are read. A control without a
// range answers its minimum and 0 percent.
DWORD LineControl::ToRaw(DWORD percent) const {
    const DWORD lo = _record.Bounds.dwMinimum, hi = _record.Bounds.dwMaximum;
    // With bounds 0 to 65535, 50 percent gives 65535 * 50 / 100 = 32767. The product is formed in
    // 32 bits, so at 100 percent it holds for ranges up to 42949672.
    return lo + (hi - lo) * percent / 100;
}
DWORD LineControl::ToPercent(DWORD raw) const {
    const DWORD lo = _record.Bounds.dwMinimum, hi = _record.Bounds.dwMaximum;
    // Equal bounds would make the division below one by zero.
    if (hi == lo)
        return 0;
    // Truncation can lose a step on the way back: with bounds 0 to 65535, the 32767 that stands
    // for 50 percent reads as 49.
    return (raw - lo) * 100 / (hi - lo);
}

VolumeControl::VolumeControl(MixerLine* line) : LineControl(line) {
    // The lookup writes the control's record into this object. _valid stays false when the line
    // has no such control.
    _valid = line->GetVolumeControl(this);
}

bool VolumeControl::SetVolume(DWORD percent, bool two_channels) {
    const DWORD channels = two_channels ? 2 : 1;
    std::vector<LONG> values;
    // Sizes the vector and shows that the control answers before anything is written.
    if (!ReadValues(&values, channels))
        return false;
    // Both channels take the level: a zero in the second would silence the right side.
    values[0] = LONG(ToRaw(percent));
    if (two_channels)
        values[1] = values[0];
    return WriteValues(values, channels);
}

bool VolumeControl::SetStereoVolume(DWORD left, DWORD right) {
    // The line's own channel count decides, with at least one. A mono line takes `left` and
    // ignores `right`; channels past the second are written back as they were read.
    const DWORD channels = std::max<DWORD>(1, _line->GetChannelCount());
    std::vector<LONG> values;
    if (!ReadValues(&values, channels))
        return false;
    values[0] = LONG(ToRaw(left));
    if (channels > 1)
        values[1] = LONG(ToRaw(right));
    return WriteValues(values, channels);
}

bool VolumeControl::GetVolume(DWORD* percent) {
    std::vector<LONG> values;
    // Asking for one channel makes the system treat the control as uniform, so one level stands
    // for the line.
    if (!ReadValues(&values, 1))
        return false;
    *percent = ToPercent(DWORD(values[0]));
    return true;
}

bool VolumeControl::GetStereoVolume(DWORD* left, DWORD* right) {
    // On a mono line both results come from the single channel.
    const DWORD channels = std::max<DWORD>(1, _line->GetChannelCount());
    std::vector<LONG> values;
    if (!ReadValues(&values, channels))
        return false;
    *left = ToPercent(DWORD(values[0]));
    *right = ToPercent(DWORD(values[channels > 1 ? 1 : 0]));
    return true;
}

MuteControl::MuteControl(MixerLine* line) : LineControl(line) {
    _valid = line->GetMuteControl(this);
}
bool MuteControl::SetValue(LONG value) {
    std::vector<LONG> values;
    if (!ReadValues(&values, 1))
        return false;
    values[0] = value;
    return WriteValues(values, 1);
}
// Answers 0 when the read fails, whether the vector is empty from a closed mixer or zeroed before
// a failed system call. The caller cannot tell this from a control that is off.
LONG MuteControl::GetValue() {
    std::vector<LONG> values;
    ReadValues(&values, 1);
    return values.empty() ? 0 : values[0];
}

NamedControl::NamedControl(MixerLine* line, const std::string& name) : LineControl(line) {
    // Finds a control that has no fixed type by a part of its name, case included.
    _valid = line->GetControlByName(this, name);
}
bool NamedControl::SetValue(LONG value) {
    std::vector<LONG> values;
    if (!ReadValues(&values, 1))
        return false;
    values[0] = value;
    return WriteValues(values, 1);
}
// Keeps failure apart from a value of 0, as MuteControl::GetValue does not, and leaves `*value`
// alone when the read fails.
bool NamedControl::GetValue(LONG* value) {
    std::vector<LONG> values;
    if (!ReadValues(&values, 1))
        return false;
    *value = values[0];
    return true;
}

PeakMeterControl::PeakMeterControl(MixerLine* line) : LineControl(line) {
    _valid = line->GetPeakMeterControl(this);
}
// Scales a signed sample by the bound on its own side, so both directions give a positive share.
// With bounds -32768 to 32767, -16384 gives -16384 / -32768 = 0.5. A bound of 0 is not divided by;
// with both at 0 the answer is 0.
double PeakMeterControl::Fraction(LONG v) const {
    if (v >= 0 && _record.Bounds.lMaximum != 0)
        return double(v) / _record.Bounds.lMaximum;
    if (_record.Bounds.lMinimum != 0)
        return double(v) / _record.Bounds.lMinimum;
    return 0.0;
}
bool PeakMeterControl::GetLevel(double* fraction) {
    std::vector<LONG> values;
    if (!ReadValues(&values, 1))
        return false;
    *fraction = Fraction(values[0]);
    return true;
}
bool PeakMeterControl::GetStereoLevel(double* left, double* right) {
    // The line's channel count sets how many peaks are read; a mono line reports the same level on
    // both sides.
    const DWORD channels = std::max<DWORD>(1, _line->GetChannelCount());
    std::vector<LONG> values;
    if (!ReadValues(&values, channels))
        return false;
    *left = Fraction(values[0]);
    *right = Fraction(values[channels > 1 ? 1 : 0]);
    return true;
}

MuxControl::MuxControl(MixerLine* line) : LineControl(line) {
    _valid = line->GetMuxControl(this);
}
// Lets a control of another type share the list handling below, as MixerSelectControl does.
MuxControl::MuxControl(MixerLine* line, DWORD type) : LineControl(line) {
    _valid = line->GetControlByType(type, this);
}

// Gives matching items `value` and sets the rest to 0. The name may match more than one item, and
// all of those take the value.
bool MuxControl::Select(const std::string& name, LONG value) {
    const DWORD n = ListCount();
    std::vector<LONG> values;
    std::vector<std::string> texts;
    // Once both reads succeed, values and texts hold n entries each, so the loop can index them
    // freely. A control without items fails in ReadTexts.
    if (!ReadValues(&values, 1, n) || !ReadTexts(&texts, n))
        return false;
    bool matched = false;
    for (DWORD i = 0; i < n; ++i) {
        const bool match = ItemMatches(texts[i], name);
        values[i] = match ? value : 0;
        matched = matched || match;
    }
    // Without a match nothing is written; otherwise an unknown name would switch off the present
    // choice.
    return matched && WriteValues(values, 1, n);
}

bool MuxControl::GetSelectedName(std::string* name) {
    const DWORD n = ListCount();
    std::vector<LONG> values;
    std::vector<std::string> texts;
    ReadValues(&values, 1, n);
    const bool read = ReadTexts(&texts, n);
    // A failed read can leave either vector short, so the loop is bounded by both sizes as well.
    for (DWORD i = 0; i < n && i < texts.size() && i < values.size(); ++i)
        if (values[i] != 0) {
            *name = Upper(texts[i]);
            return true;
        }
    // True here means that the list was read but nothing is selected; `*name` is then unchanged.
    return read;
}

// The first matching item answers. 0 can mean an item that is off, no match or a failed read.
LONG MuxControl::GetItemValue(const std::string& name) {
    const DWORD n = ListCount();
    std::vector<LONG> values;
    std::vector<std::string> texts;
    if (!ReadValues(&values, 1, n) || !ReadTexts(&texts, n))
        return 0;
    for (DWORD i = 0; i < n; ++i)
        if (ItemMatches(texts[i], name))
            return values[i];
    return 0;
}

bool MuxControl::GetItemNames(std::vector<std::string>* names) {
    names->clear();
    return ReadTexts(names, ListCount());
}

MixerSelectControl::MixerSelectControl(MixerLine* line) : MuxControl(line, MIXERCONTROL_CONTROLTYPE_MIXER) {}

bool MixerSelectControl::SetItem(const std::string& name, LONG value, bool exclusive) {
    const DWORD n = ListCount();
    std::vector<LONG> values;
    std::vector<std::string> texts;
    if (!ReadValues(&values, 1, n) || !ReadTexts(&texts, n))
        return false;
    bool matched = false;
    for (DWORD i = 0; i < n; ++i) {
        // Items that do not match keep the value just read unless `exclusive` is set, which is why
        // the read must come first.
        if (ItemMatches(texts[i], name)) {
            values[i] = value;
            matched = true;
        } else if (exclusive) {
            values[i] = 0;
        }
    }
    // An unknown name writes nothing, even with `exclusive`, so the other items are not cleared.
    return matched && WriteValues(values, 1, n);
}

}  // namespace fw
