/*
 * Reads and changes sound card settings in steps that build on each other: a MixerDevice is
 * opened, a MixerLine is picked on it, and a control object is built from that line. Constructors
 * return no error, so outcomes are kept as flags, to be asked for through IsOpen, IsMixerOpen,
 * IsFound and IsValid before going on. The line classes differ in how they choose a line; the
 * value controls share the access methods of LineControl. Lines and value controls point back at
 * what they were built from and must not outlive it.
 */
#pragma once

// A thin object layer over the sound card's mixer: one open device, its destination lines (playback,
// recording) and their source lines found by index or by name, and the controls of a line found by
// type or name, with values read and written as percentages, meter fractions, plain values and list
// selections. Every object is a short-lived value built for one operation on the caller's thread; a
// line holds a pointer to its device, which must outlive it.

#include <string>
#include <vector>

#include "platform/multimedia/mixer_api.h"

namespace fw {

// result starts as MMSYSERR_NOERROR and caps as zeros, so a record that was never filled looks
// like a successful query of a device without destinations.
struct MixerCaps {
    MIXERCAPSA caps{};
    UINT device = 0;
    MMRESULT result = MMSYSERR_NOERROR;
};

class MixerDevice {
public:
    explicit MixerDevice(UINT device);
    ~MixerDevice();
    MixerDevice(const MixerDevice&) = delete;
    MixerDevice& operator=(const MixerDevice&) = delete;

    DWORD GetDestinationCount() const { return _caps.caps.cDestinations; }
    std::string GetName() const { return _caps.caps.szPname; }
    HMIXER GetHandle() const { return _handle; }
    bool IsOpen() const { return _opened; }

private:
    UINT _device;
    MixerCaps _caps;
    HMIXER _handle = nullptr;
    MMRESULT _open_result = MMSYSERR_NOERROR;
    // Starts false while _open_result starts as success, so this flag, not the result code, tells
    // an open device from one that was never opened.
    bool _opened = false;
};

class MixerControl {
public:
    MixerControl() = default;
    explicit MixerControl(const MIXERCONTROLA& record) : _record(record) {}
    // Replacing the record leaves _valid untouched, and the constructor above leaves it false, so
    // code that fills a control also has to set the flag.
    MixerControl& operator=(const MIXERCONTROLA& record) {
        _record = record;
        return *this;
    }

    std::string GetName() const { return _record.szName; }
    std::string GetTypeName() const;
    DWORD GetId() const { return _record.dwControlID; }
    DWORD GetType() const { return _record.dwControlType; }
    DWORD GetItemCount() const { return _record.cMultipleItems; }
    bool IsValid() const { return _valid; }

    MIXERCONTROLA _record{};
    bool _valid = false;
};

// The line is its own MIXERLINEA, so fields such as szName and cChannels read as members. The
// virtual methods add a hidden pointer to the object: a structure size given to the mixer API must
// be sizeof(MIXERLINEA), not the size of the line, and clearing the whole object as bytes would
// destroy that pointer.
class MixerLine : public MIXERLINEA {
public:
    explicit MixerLine(MixerDevice* device);

    std::string GetName() const { return szName; }
    virtual std::string GetKindName() const = 0;
    virtual bool SelectByName(const std::string& name) = 0;
    virtual bool GetSourceNames(std::vector<std::string>* names);

    bool GetControlByType(DWORD type, MixerControl* control);
    bool GetVolumeControl(MixerControl* control);
    bool GetPeakMeterControl(MixerControl* control);
    bool GetMuteControl(MixerControl* control);
    bool GetMuxControl(MixerControl* control);
    bool GetMixerSelectControl(MixerControl* control);
    // False for a line with more than 16 controls.
    bool GetControls(std::vector<MixerControl>* controls);
    bool GetControlByName(MixerControl* control, const std::string& name);
    bool GetControlByClass(DWORD control_class, MIXERCONTROLA* record);
    // The names and types of the line's controls, as text for a diagnostic message box.
    std::string ControlNamesText();
    void ShowControlNames();

    DWORD GetChannelCount() const { return cChannels; }
    DWORD GetConnectionCount() const { return cConnections; }
    DWORD GetControlCount() const { return cControls; }
    HMIXER GetHandle() const { return _handle; }
    bool IsMixerOpen() const { return _mixer_open; }
    bool IsFound() const { return _found; }

protected:
    MMRESULT Query(DWORD flags);

    HMIXER _handle = nullptr;
    MMRESULT _last_result = MMSYSERR_NOERROR;
    bool _mixer_open = false;
    bool _found = false;
    MixerDevice* _device;
};

class DestMixerLine : public MixerLine {
public:
    DestMixerLine(MixerDevice* device, DWORD destination);
    // The type of the second argument picks the overload: DWORD is an index, bool a direction. A
    // plain int such as 0 converts equally well to both and does not compile, so pass DWORD(0) or
    // false.
    DestMixerLine(MixerDevice* device, bool recording);
    std::string GetKindName() const override { return "Destination"; }
    bool SelectByName(const std::string& name) override;
    virtual bool SelectMain(bool recording);
};

class MainVolumeMixerLine : public DestMixerLine {
public:
    explicit MainVolumeMixerLine(MixerDevice* device) : DestMixerLine(device, false) {}
};

class MainRecordingMixerLine : public DestMixerLine {
public:
    explicit MainRecordingMixerLine(MixerDevice* device) : DestMixerLine(device, true) {}
};

class SrcMixerLine : public MixerLine {
public:
    SrcMixerLine(MixerDevice* device, DestMixerLine* destination, DWORD source);
    SrcMixerLine(MixerDevice* device, DestMixerLine* destination);
    SrcMixerLine(MixerDevice* device, DestMixerLine* destination, const std::string& name);
    std::string GetKindName() const override { return "Source"; }
    bool SelectByName(const std::string& name) override;
    bool GetSourceNames(std::vector<std::string>* names) override;

private:
    DWORD _source = 0;
    // Borrowed, like the device: nothing here owns it, so the destination must live at least as
    // long as the source line.
    DestMixerLine* _destination;
};

class SingleMixerLine : public MixerLine {
public:
    explicit SingleMixerLine(MixerDevice* device);
    std::string GetKindName() const override { return "Single"; }
    bool SelectByName(const std::string&) override { return false; }
};

// A control looked up on a line at construction; test IsValid before any value operation.
class LineControl : public MixerControl {
protected:
    // Stores the line alone; _valid stays false until something finds the control and sets it.
    explicit LineControl(MixerLine* line) : _line(line) {}
    // For a list control the mixer API lays values out as channels times items, so 2 channels of 3
    // items need 6 values; items stays 0 for a control that is no list.
    bool ReadValues(std::vector<LONG>* values, DWORD channels, DWORD items = 0);
    bool WriteValues(std::vector<LONG>& values, DWORD channels, DWORD items = 0);
    bool ReadTexts(std::vector<std::string>* texts, DWORD items);
    DWORD ListCount() const;
    DWORD ToRaw(DWORD percent) const;
    DWORD ToPercent(DWORD raw) const;

    MixerLine* _line;
};

class VolumeControl : public LineControl {
public:
    explicit VolumeControl(MixerLine* line);
    bool SetVolume(DWORD percent, bool two_channels);
    bool SetStereoVolume(DWORD left, DWORD right);
    bool GetVolume(DWORD* percent);
    bool GetStereoVolume(DWORD* left, DWORD* right);
    DWORD GetChannelCount() const { return _line->GetChannelCount(); }
};

class MuteControl : public LineControl {
public:
    explicit MuteControl(MixerLine* line);
    bool SetValue(LONG value);
    // The value is the whole answer, with no separate sign of failure, unlike
    // NamedControl::GetValue, which returns success apart from the value.
    LONG GetValue();
};

class NamedControl : public LineControl {
public:
    NamedControl(MixerLine* line, const std::string& name);
    bool SetValue(LONG value);
    bool GetValue(LONG* value);
};

class PeakMeterControl : public LineControl {
public:
    explicit PeakMeterControl(MixerLine* line);
    bool GetLevel(double* fraction);
    bool GetStereoLevel(double* left, double* right);

private:
    double Fraction(LONG value) const;
};

class MuxControl : public LineControl {
public:
    explicit MuxControl(MixerLine* line);
    bool Select(const std::string& name, LONG value);
    bool GetSelectedName(std::string* name);
    LONG GetItemValue(const std::string& name);
    bool GetItemNames(std::vector<std::string>* names);

protected:
    MuxControl(MixerLine* line, DWORD type);
};

class MixerSelectControl : public MuxControl {
public:
    explicit MixerSelectControl(MixerLine* line);
    // Several entries of a mixer list may be on at once, where a mux has one, so turning an item
    // on does not by itself say what happens to the others; hence the exclusive argument.
    bool SetItem(const std::string& name, LONG value, bool exclusive);
};

}  // namespace fw
