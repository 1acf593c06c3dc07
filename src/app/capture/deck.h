#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/timecode.h"
#include "common/graph/device_lookup.h"
#include "common/interfaces/capture.h"
#include "platform/object/com_ptr.h"

namespace fw {

// The tape transport of one source device, a DV camcorder or deck. One integer code serves both as a
// command for Execute and as the transport state that GetStatus reports:
//   0 none, 1 stop, 2 play, 3 pause, 4 rewind, 5 fast forward, 6 search play forward, 7 search play
//   reverse, 14 step forward, 15 slow play reverse, 16 step back, 21 eject, 22 record, 23 record
//   pause; 8-13, 17-20 and 24 have names only.
// The base does nothing; the DV deck is the one implementation.
class Deck {
public:
    enum Code : int {
        kNone = 0,
        kStop = 1,
        kPlay = 2,
        kPause = 3,
        kRewind = 4,
        kFastForward = 5,
        kSearchForward = 6,
        kSearchReverse = 7,
        kStepForward = 14,
        kSlowReverse = 15,
        kStepBack = 16,
        kEject = 21,
        kRecord = 22,
        kRecordPause = 23,
    };
    // Seek flags: stay in play at the target; frame-exact (play to 40 frames before it, pause, step
    // in); never fast-wind.
    static constexpr int kSeekStayInPlay = 1, kSeekFrameExact = 2, kSeekNoWind = 4;
    // Called while a seek polls: nonzero goes on, zero aborts the seek.
    using SeekCallback = int (*)(Timecode position, int state, void* user);

    Deck() = default;
    virtual ~Deck() = default;
    Deck(const Deck&) = delete;
    Deck& operator=(const Deck&) = delete;

    virtual std::string GetErrorText() { return {}; }
    virtual std::string GetName() { return "<?}"; }
    virtual int GetKind() { return 0; }
    // Whether the device offers a command at all, and whether it can take it now.
    virtual bool CanDo(int /*code*/) { return false; }
    virtual bool IsEnabled(int /*code*/) { return false; }
    virtual bool Reserved1() { return false; }
    virtual bool Execute(int /*code*/) { return false; }
    std::string GetCommandName(int code);
    // Whether state and position must be polled.
    virtual bool IsPolled() { return false; }
    virtual void GetStatus(Timecode* /*position*/, int* /*state*/, int /*reserved*/) {}
    virtual void Reserved2(int, int) {}
    virtual bool Open(int /*reserved*/) { return false; }
    virtual void Close() {}
    // A time code as text ("h:m:s.f" with any separators).
    bool SeekToText(const std::string& text, int flags, SeekCallback callback, void* user);
    virtual bool Seek(Timecode /*target*/, int /*flags*/, SeekCallback /*callback*/, void* /*user*/) {
        return false;
    }

    int32_t GetErrorCode() const { return _error; }

protected:
    int32_t _error = 0;
};

// The DV deck: reaches the device through the capture engine's device control when one is attached,
// else through the DV capture filter's external-device interfaces. It seeks by fast wind, search
// play, play and single steps, reading the time code by polling. Every command and status read takes
// the deck lock; a seek runs on its caller's thread and takes the lock per step, so another thread
// may read the status between the steps.
class DvDeck : public Deck, public AvcController {
public:
    DvDeck();
    ~DvDeck() override;

    std::string GetErrorText() override;
    bool CanDo(int code) override;
    bool IsEnabled(int code) override;
    bool Reserved1() override { return true; }
    bool Execute(int code) override;
    bool IsPolled() override { return true; }
    void GetStatus(Timecode* position, int* state, int reserved) override;
    bool Open(int reserved) override;
    void Close() override;
    bool Seek(Timecode target, int flags, SeekCallback callback, void* user) override;

    // The engine's interfaces of the current capturer; drops the filter's interfaces first.
    bool SetDeviceControl(ITlvnCaptureDeviceControl* device_control, ITlvnCaptureControl3* capture_control);
    // The capture filter's interfaces; drops the engine's first.
    bool SetCaptureGraphBuilder(ICaptureGraphBuilder2* builder, IBaseFilter* capture_filter) override;
    bool SetExtTransport(IAMExtTransport* transport) override;
    // Reads the device type again when `refresh`; true while the device is a camera, not a player.
    bool IsCamera(bool refresh);
    bool IsDropFrameTimecode() const { return _drop_frame; }
    bool IsMpegStream() const { return _mpeg; }
    int GetTransportState() const { return _state; }
    Timecode GetPosition() const { return _position; }

    // A packed time-code sample decoded as the DirectShow path reads it (binary-coded decimal
    // 0xHHMMSSFF, or with `mpeg` a signed frame byte); values above 250000 frames give the last one
    // accepted.
    static int32_t DecodeTimecodeSample(uint32_t frames, bool mpeg);

private:
    bool PutMode(LONG mode);
    bool ReadMode(LONG& mode);
    bool ReadCapability(LONG capability, LONG& value);
    bool ReadBasicParameter(LONG parameter, LONG& value);
    bool ReadTimecode(int32_t& frames, bool& drop_frame);
    void RestartCapture();
    // GetStatus then 100 ms; false when the callback asks to abort.
    bool ReadStatus(SeekCallback callback, void* user, bool use_result = true);
    bool NearStartSeek(Timecode target, int flags, SeekCallback callback, void* user);
    bool FineSeek(Timecode target, int flags, SeekCallback callback, void* user);
    // Stops a seek whose tape came to the end while it went forward.
    bool StoppedWhileForward() const { return _state == kStop; }

    int _state = 0;
    Timecode _position = 0;
    bool _can_eject = false;
    bool _can_record = true;
    bool _drop_frame = false;
    bool _mpeg = false;
    bool _camera = false;
    ComPtr<ITlvnCaptureDeviceControl> _device_control;
    ComPtr<ITlvnCaptureControl3> _capture_control;
};

// The application's deck: the source deck, owned, or none.
class DeckHolder {
public:
    DeckHolder() = default;
    ~DeckHolder() { DestroyAll(); }
    DeckHolder(const DeckHolder&) = delete;
    DeckHolder& operator=(const DeckHolder&) = delete;

    Deck* GetSourceDeck() const { return _source; }
    bool CreateSourceDeck(int type, bool report);
    bool ExecuteSource(int code);
    void ShowSourceDeckError();
    bool GetSourceStatus(Timecode* position, int* state);
    bool AttachSourceDeviceControl(ITlvnCaptureDeviceControl* device_control,
                                   ITlvnCaptureControl3* capture_control, bool mpeg, bool report);
    bool AttachSourceCaptureGraph(ICaptureGraphBuilder2* builder, IBaseFilter* filter, bool mpeg,
                                  bool report);
    bool SetSourceDeviceControl(ITlvnCaptureDeviceControl* device_control,
                                ITlvnCaptureControl3* capture_control);
    bool SetSourceCaptureGraph(ICaptureGraphBuilder2* builder, IBaseFilter* filter);
    void DestroyAll();

private:
    // Opens the new deck; an unopenable one is deleted and its error shown when asked.
    bool OpenNew(bool report);
    void Drop();

    Deck* _source = nullptr;
};

// The DV deck for type 7, none for any other.
Deck* CreateDeck(int type);
// The deck type of the source deck ("Preferences", "Source Deck"; 7).
int GetSourceDeckType();
DeckHolder* GetDeckHolder();
// At exit: the deck is closed and deleted with its holder.
void DestroyDeckHolder();
// The source deck; with `create`, made and opened when there is none (null when that fails).
Deck* GetDeck(bool create, bool report);
std::string GetDeckCommandName(int code);

}  // namespace fw
