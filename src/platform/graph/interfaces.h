#pragma once

// The interfaces through which filters, pins, allocators, clocks and the graph meet. Each has its usual
// methods and meaning; where a return code carries meaning beyond success it is said here.

#include "platform/graph/types.h"

struct IBaseFilter;
struct IEnumMediaTypes;
struct IEnumPins;
struct IEnumFilters;
struct IFilterGraph;
struct IGraphBuilder;
struct IMediaSample;
struct IMemAllocator;
struct IPin;
struct IReferenceClock;

struct IReferenceClock : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A86897-0AD4-11CE-B03A-0020AF0BA770}");
    virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
    // Sets `event` (an HEVENT made by the clock's user, see sync.h) once base + stream time is reached.
    virtual HRESULT AdviseTime(REFERENCE_TIME base_time, REFERENCE_TIME stream_time, HEVENT event,
                               DWORD_PTR* cookie) = 0;
    // Releases `semaphore` (an HSEMAPHORE) once at `start` and then every `period`.
    virtual HRESULT AdvisePeriodic(REFERENCE_TIME start, REFERENCE_TIME period, HSEMAPHORE semaphore,
                                   DWORD_PTR* cookie) = 0;
    virtual HRESULT Unadvise(DWORD_PTR cookie) = 0;
};

struct IMediaFilter : IPersist {
    static constexpr IID kIid = fw::MakeGuid("{56A86899-0AD4-11CE-B03A-0020AF0BA770}");
    using Parent = IPersist;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    // `start` is the clock time at which stream time 0 is due.
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    // VFW_S_STATE_INTERMEDIATE while a transition is under way after `timeout_ms`; VFW_S_CANT_CUE for a
    // paused live source.
    virtual HRESULT GetState(DWORD timeout_ms, FILTER_STATE* state) = 0;
    virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
    virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
};

struct IBaseFilter : IMediaFilter {
    static constexpr IID kIid = fw::MakeGuid("{56A86895-0AD4-11CE-B03A-0020AF0BA770}");
    using Parent = IMediaFilter;
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT FindPin(LPCWSTR id, IPin** pin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    // The graph tells the filter it joined (graph set) or left (graph null) and its name there.
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) = 0;
    virtual HRESULT QueryVendorInfo(LPWSTR* info) = 0;
};

struct IPin : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A86891-0AD4-11CE-B03A-0020AF0BA770}");
    // Called on an output pin: connect to `receive_pin`, with `mt` or a type found by negotiation.
    virtual HRESULT Connect(IPin* receive_pin, const AM_MEDIA_TYPE* mt) = 0;
    // Called on an input pin by the output pin that connects to it.
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) = 0;
    // S_FALSE when the pin was not connected.
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    virtual HRESULT QueryId(LPWSTR* id) = 0;
    // S_OK when the pin accepts `mt` now (also while connected, for a format change), else S_FALSE.
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
    // E_NOTIMPL: every output pin's data goes to every input pin unless a filter says otherwise.
    virtual HRESULT QueryInternalConnections(IPin** pins, ULONG* count) = 0;
    virtual HRESULT EndOfStream() = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

struct IEnumPins : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A86892-0AD4-11CE-B03A-0020AF0BA770}");
    // S_FALSE when fewer than `count` came back; VFW_E_ENUM_OUT_OF_SYNC when the pins changed.
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** copy) = 0;
};

struct IEnumMediaTypes : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{89C31040-846B-11CE-97D3-00AA0055595A}");
    // Each type comes from CreateMediaType: free it with DeleteMediaType.
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** copy) = 0;
};

struct IEnumFilters : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A86893-0AD4-11CE-B03A-0020AF0BA770}");
    virtual HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** copy) = 0;
};

struct IMediaSample : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A8689A-0AD4-11CE-B03A-0020AF0BA770}");
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    virtual LONG GetSize() = 0;
    // VFW_E_SAMPLE_TIME_NOT_SET without times; VFW_S_NO_STOP_TIME with a start only.
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual HRESULT IsSyncPoint() = 0;  // S_OK or S_FALSE, as the other flag queries
    virtual HRESULT SetSyncPoint(BOOL sync) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL preroll) = 0;
    virtual LONG GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(LONG length) = 0;
    // S_FALSE when the type did not change with this sample; else a copy to free with DeleteMediaType.
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** mt) = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
    virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
    virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
};

struct IMediaSample2 : IMediaSample {
    static constexpr IID kIid = fw::MakeGuid("{36B73884-C2C8-11CF-8B46-00805F6CEF60}");
    using Parent = IMediaSample;
    virtual HRESULT GetProperties(DWORD size, BYTE* properties) = 0;
    virtual HRESULT SetProperties(DWORD size, const BYTE* properties) = 0;
};

struct IMemAllocator : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A8689C-0AD4-11CE-B03A-0020AF0BA770}");
    // VFW_E_ALREADY_COMMITTED while committed, VFW_E_BUFFERS_OUTSTANDING while samples are out.
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT Commit() = 0;
    // Wakes every waiter in GetBuffer; the memory goes once the last sample comes back.
    virtual HRESULT Decommit() = 0;
    // Blocks until a sample is free (unless AM_GBF_NOWAIT: VFW_E_TIMEOUT); VFW_E_NOT_COMMITTED when
    // decommitted. The start and end times are passed to the sample's owner as given.
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                              DWORD flags) = 0;
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;
};

struct IMemAllocatorNotifyCallbackTemp : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{92980B30-C1DE-11D2-ABF5-00A0C905F375}");
    virtual HRESULT NotifyRelease() = 0;
};

struct IMemAllocatorCallbackTemp : IMemAllocator {
    static constexpr IID kIid = fw::MakeGuid("{379A0CF0-C1DE-11D2-ABF5-00A0C905F375}");
    using Parent = IMemAllocator;
    virtual HRESULT SetNotify(IMemAllocatorNotifyCallbackTemp* notify) = 0;
    virtual HRESULT GetFreeCount(LONG* free) = 0;
};

struct IMemInputPin : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A8689D-0AD4-11CE-B03A-0020AF0BA770}");
    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL read_only) = 0;
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) = 0;
    // S_FALSE: send no more until the next flush or seek.
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    virtual HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) = 0;
    // S_OK when Receive may block (the caller then delivers from a thread of its own).
    virtual HRESULT ReceiveCanBlock() = 0;
};

struct IQualityControl : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A868A5-0AD4-11CE-B03A-0020AF0BA770}");
    virtual HRESULT Notify(IBaseFilter* self, Quality q) = 0;
    virtual HRESULT SetSink(IQualityControl* sink) = 0;
};

struct IPinConnection : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{4A9A62D3-27D4-403D-91E9-89F540E55833}");
    // S_OK when the pin can take `mt` while running, without a reconnection of its peer.
    virtual HRESULT DynamicQueryAccept(const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT NotifyEndOfStream(HEVENT event) = 0;
    virtual HRESULT IsEndPin() = 0;
    virtual HRESULT DynamicDisconnect() = 0;
};

struct IAsyncReader : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A868AA-0AD4-11CE-B03A-0020AF0BA770}");
    virtual HRESULT RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props,
                                     IMemAllocator** actual) = 0;
    virtual HRESULT Request(IMediaSample* sample, DWORD_PTR user) = 0;
    virtual HRESULT WaitForNext(DWORD timeout_ms, IMediaSample** sample, DWORD_PTR* user) = 0;
    virtual HRESULT SyncReadAligned(IMediaSample* sample) = 0;
    // S_FALSE when fewer than `length` bytes were there.
    virtual HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) = 0;
    // VFW_S_ESTIMATED when the file is still growing (available < total).
    virtual HRESULT Length(LONGLONG* total, LONGLONG* available) = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
};

struct IFilterGraph : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A8689F-0AD4-11CE-B03A-0020AF0BA770}");
    // VFW_S_DUPLICATE_NAME when the name was taken and the graph made another.
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
    virtual HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) = 0;
    virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT Reconnect(IPin* pin) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
    virtual HRESULT SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : IFilterGraph {
    static constexpr IID kIid = fw::MakeGuid("{56A868A9-0AD4-11CE-B03A-0020AF0BA770}");
    using Parent = IFilterGraph;
    // Direct, else through filters of the graph and then of the mapper.
    virtual HRESULT Connect(IPin* out, IPin* in) = 0;
    // VFW_S_PARTIAL_RENDER when some streams found no renderer.
    virtual HRESULT Render(IPin* out) = 0;
    virtual HRESULT RenderFile(LPCWSTR file, LPCWSTR play_list) = 0;
    virtual HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filter_name, IBaseFilter** filter) = 0;
    virtual HRESULT SetLogFile(DWORD_PTR file) = 0;
    virtual HRESULT Abort() = 0;
    virtual HRESULT ShouldOperationContinue() = 0;
};

struct IFilterGraph2 : IGraphBuilder {
    static constexpr IID kIid = fw::MakeGuid("{36B73882-C2C8-11CF-8B46-00805F6CEF60}");
    using Parent = IGraphBuilder;
    virtual HRESULT AddSourceFilterForMoniker(IMoniker* moniker, IBindCtx* context, LPCWSTR name,
                                              IBaseFilter** filter) = 0;
    virtual HRESULT ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT RenderEx(IPin* out, DWORD flags, DWORD* context) = 0;
};

struct IMediaEventSink : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A868A2-0AD4-11CE-B03A-0020AF0BA770}");
    virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

// The automation interfaces of the graph keep their dispatch base out: nothing here drives them by name.
struct IMediaControl : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A868B1-0AD4-11CE-B03A-0020AF0BA770}");
    // S_FALSE when the graph is still on its way to running or paused.
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    // VFW_S_STATE_INTERMEDIATE after `timeout_ms` while a filter has not finished its transition.
    virtual HRESULT GetState(LONG timeout_ms, OAFilterState* state) = 0;
    virtual HRESULT RenderFile(BSTR file) = 0;
    virtual HRESULT AddSourceFilter(BSTR file, IDispatch** filter) = 0;
    virtual HRESULT get_FilterCollection(IDispatch** collection) = 0;
    virtual HRESULT get_RegFilterCollection(IDispatch** collection) = 0;
    virtual HRESULT StopWhenReady() = 0;
};

struct IMediaEvent : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A868B6-0AD4-11CE-B03A-0020AF0BA770}");
    // A handle that is signalled while events are waiting; see WaitForGraphEvent in sync.h.
    virtual HRESULT GetEventHandle(OAEVENT* handle) = 0;
    // E_ABORT after `timeout_ms` with no event.
    virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms) = 0;
    // Waits for completion, an error abort or a user abort: E_ABORT after the time-out; VFW_E_WRONG_STATE
    // when the graph is not running.
    virtual HRESULT WaitForCompletion(LONG timeout_ms, LONG* code) = 0;
    virtual HRESULT CancelDefaultHandling(LONG code) = 0;
    virtual HRESULT RestoreDefaultHandling(LONG code) = 0;
    virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IMediaEventEx : IMediaEvent {
    static constexpr IID kIid = fw::MakeGuid("{56A868C0-0AD4-11CE-B03A-0020AF0BA770}");
    using Parent = IMediaEvent;
    // Posts `message` with `instance_data` as its parameter to `window` for each event.
    virtual HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance_data) = 0;
    virtual HRESULT SetNotifyFlags(LONG flags) = 0;
    virtual HRESULT GetNotifyFlags(LONG* flags) = 0;
};

struct IMediaSeeking : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{36B73880-C2C8-11CF-8B46-00805F6CEF60}");
    virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT CheckCapabilities(DWORD* capabilities) = 0;
    virtual HRESULT IsFormatSupported(const GUID* format) = 0;
    virtual HRESULT QueryPreferredFormat(GUID* format) = 0;
    virtual HRESULT GetTimeFormat(GUID* format) = 0;
    virtual HRESULT IsUsingTimeFormat(const GUID* format) = 0;
    virtual HRESULT SetTimeFormat(const GUID* format) = 0;
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                                      const GUID* source_format) = 0;
    virtual HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop,
                                 DWORD stop_flags) = 0;
    virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
    virtual HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
    virtual HRESULT SetRate(double rate) = 0;
    virtual HRESULT GetRate(double* rate) = 0;
    virtual HRESULT GetPreroll(LONGLONG* preroll) = 0;
};

struct IMediaPosition : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A868B2-0AD4-11CE-B03A-0020AF0BA770}");
    virtual HRESULT get_Duration(REFTIME* length) = 0;
    virtual HRESULT put_CurrentPosition(REFTIME time) = 0;
    virtual HRESULT get_CurrentPosition(REFTIME* time) = 0;
    virtual HRESULT get_StopTime(REFTIME* time) = 0;
    virtual HRESULT put_StopTime(REFTIME time) = 0;
    virtual HRESULT get_PrerollTime(REFTIME* time) = 0;
    virtual HRESULT put_PrerollTime(REFTIME time) = 0;
    virtual HRESULT put_Rate(double rate) = 0;
    virtual HRESULT get_Rate(double* rate) = 0;
    virtual HRESULT CanSeekForward(LONG* can) = 0;
    virtual HRESULT CanSeekBackward(LONG* can) = 0;
};

struct IBasicAudio : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A868B3-0AD4-11CE-B03A-0020AF0BA770}");
    virtual HRESULT put_Volume(LONG volume) = 0;  // hundredths of a decibel, 0 full, -10000 silent
    virtual HRESULT get_Volume(LONG* volume) = 0;
    virtual HRESULT put_Balance(LONG balance) = 0;
    virtual HRESULT get_Balance(LONG* balance) = 0;
};

struct IVideoWindow : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A868B4-0AD4-11CE-B03A-0020AF0BA770}");
    virtual HRESULT put_Caption(BSTR caption) = 0;
    virtual HRESULT get_Caption(BSTR* caption) = 0;
    virtual HRESULT put_WindowStyle(LONG style) = 0;
    virtual HRESULT get_WindowStyle(LONG* style) = 0;
    virtual HRESULT put_AutoShow(LONG auto_show) = 0;
    virtual HRESULT get_AutoShow(LONG* auto_show) = 0;
    virtual HRESULT put_Visible(LONG visible) = 0;
    virtual HRESULT get_Visible(LONG* visible) = 0;
    virtual HRESULT put_Owner(OAHWND owner) = 0;
    virtual HRESULT get_Owner(OAHWND* owner) = 0;
    virtual HRESULT put_MessageDrain(OAHWND drain) = 0;
    virtual HRESULT get_MessageDrain(OAHWND* drain) = 0;
    virtual HRESULT put_FullScreenMode(LONG full_screen) = 0;
    virtual HRESULT get_FullScreenMode(LONG* full_screen) = 0;
    virtual HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) = 0;
    virtual HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) = 0;
    virtual HRESULT SetWindowForeground(LONG focus) = 0;
    virtual HRESULT NotifyOwnerMessage(OAHWND window, LONG message, LONG_PTR wparam, LONG_PTR lparam) = 0;
};

// Sent by the video renderer to the owner of its window on the UI thread each time a new picture has
// been drawn there (wparam and lparam 0). By then the renderer's position is that picture's, so an owner
// that shows the time can show the time of the picture on the screen.
UINT VideoPictureShownMessage();

struct IBasicVideo : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A868B5-0AD4-11CE-B03A-0020AF0BA770}");
    virtual HRESULT get_AvgTimePerFrame(REFTIME* time) = 0;
    virtual HRESULT get_VideoWidth(LONG* width) = 0;
    virtual HRESULT get_VideoHeight(LONG* height) = 0;
    virtual HRESULT GetCurrentImage(LONG* size, LONG* image) = 0;
};

// A video renderer's figures since the last stop: frames drawn and dropped, rate in hundredths of a
// frame a second, and the spread of frame intervals and of lateness in milliseconds.
struct IQualProp : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{1BD0ECB0-F8E2-11CE-AAC6-0020AF0B99A3}");
    virtual HRESULT get_FramesDroppedInRenderer(int* frames) = 0;
    virtual HRESULT get_FramesDrawn(int* frames) = 0;
    virtual HRESULT get_AvgFrameRate(int* rate) = 0;
    virtual HRESULT get_Jitter(int* jitter) = 0;
    virtual HRESULT get_AvgSyncOffset(int* offset) = 0;
    virtual HRESULT get_DevSyncOffset(int* deviation) = 0;
};

struct IAMFilterMiscFlags : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{2DD74950-A890-11D1-ABE8-00A0C905F375}");
    virtual ULONG GetMiscFlags() = 0;
};

struct IFileSourceFilter : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A868A6-0AD4-11CE-B03A-0020AF0BA770}");
    virtual HRESULT Load(LPCOLESTR file, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) = 0;
};

// The settings of a capture filter's input line: whether it records, mono, its mix level (0 to 1), pan
// (-1 left to 1 right), and treble and bass within their ranges. A line without a setting answers
// E_NOTIMPL for it.
struct IAMAudioInputMixer : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{54C39221-8380-11D0-B3F0-00AA003761C5}");
    virtual HRESULT put_Enable(BOOL enable) = 0;
    virtual HRESULT get_Enable(BOOL* enable) = 0;
    virtual HRESULT put_Mono(BOOL mono) = 0;
    virtual HRESULT get_Mono(BOOL* mono) = 0;
    virtual HRESULT put_MixLevel(double level) = 0;
    virtual HRESULT get_MixLevel(double* level) = 0;
    virtual HRESULT put_Pan(double pan) = 0;
    virtual HRESULT get_Pan(double* pan) = 0;
    virtual HRESULT put_Treble(double treble) = 0;
    virtual HRESULT get_Treble(double* treble) = 0;
    virtual HRESULT get_TrebleRange(double* range) = 0;
    virtual HRESULT put_Bass(double bass) = 0;
    virtual HRESULT get_Bass(double* bass) = 0;
    virtual HRESULT get_BassRange(double* range) = 0;
};

struct IFileSinkFilter : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{A2104830-7C70-11CF-8BCE-00AA00A3F1A6}");
    virtual HRESULT SetFileName(LPCOLESTR file, const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) = 0;
};

constexpr DWORD AM_FILE_OVERWRITE = 1;

struct IFileSinkFilter2 : IFileSinkFilter {
    static constexpr IID kIid = fw::MakeGuid("{00855B90-CE1B-11D0-BD4F-00A0C911CE86}");
    using Parent = IFileSinkFilter;
    virtual HRESULT SetMode(DWORD flags) = 0;
    virtual HRESULT GetMode(DWORD* flags) = 0;
};

struct IEnumRegFilters : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A868A4-0AD4-11CE-B03A-0020AF0BA770}");
    // Each record is task memory: free it with CoTaskMemFree.
    virtual HRESULT Next(ULONG count, REGFILTER** filters, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumRegFilters** copy) = 0;
};

struct IFilterMapper : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{56A868A3-0AD4-11CE-B03A-0020AF0BA770}");
    virtual HRESULT RegisterFilter(CLSID clsid, LPCWSTR name, DWORD merit) = 0;
    virtual HRESULT UnregisterFilter(CLSID clsid) = 0;
    virtual HRESULT EnumMatchingFilters(IEnumRegFilters** filters, DWORD merit, BOOL input_needed,
                                        CLSID input_major, CLSID input_sub, BOOL render, BOOL output_needed,
                                        CLSID output_major, CLSID output_sub) = 0;
};

struct IFilterMapper2 : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B79BB0B0-33C1-11D1-ABE1-00A0C905F375}");
    virtual HRESULT CreateCategory(REFCLSID category, DWORD merit, LPCWSTR description) = 0;
    virtual HRESULT UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) = 0;
    // Registers in `category` (null: the standard filter category) under `instance` (null: the class id).
    virtual HRESULT RegisterFilter(REFCLSID clsid, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                                   LPCOLESTR instance, const REGFILTER2* filter) = 0;
    // Monikers of the filters that match, highest merit first.
    virtual HRESULT EnumMatchingFilters(IEnumMoniker** filters, DWORD flags, BOOL exact_match, DWORD merit,
                                        BOOL input_needed, DWORD input_types, const GUID* input_pairs,
                                        const REGPINMEDIUM* input_medium, const CLSID* input_category,
                                        BOOL render, BOOL output_needed, DWORD output_types,
                                        const GUID* output_pairs, const REGPINMEDIUM* output_medium,
                                        const CLSID* output_category) = 0;
};

struct ICreateDevEnum : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{29840822-5B84-11D0-BD3B-00A0C911CE86}");
    // S_FALSE with no enumerator when the category has no device.
    virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** devices, DWORD flags) = 0;
};

struct IAMStreamConfig : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{C6E13340-30AC-11D0-A18C-00A0C9118956}");
    virtual HRESULT SetFormat(AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT GetFormat(AM_MEDIA_TYPE** mt) = 0;
    virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
    virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) = 0;
};

// The picture quality of a video compressor, 0 (smallest) to 1 (best).
struct IAMVideoCompression : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{C6E13343-30AC-11D0-A18C-00A0C9118956}");
    virtual HRESULT put_Quality(double quality) = 0;
    virtual HRESULT get_Quality(double* quality) = 0;
};

struct IAMCopyCaptureFileProgress : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{670D1D20-A068-11D0-B3F0-00AA003761C5}");
    virtual HRESULT Progress(int percent) = 0;
};

struct ICaptureGraphBuilder2 : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{93E5A4E0-2D50-11D2-ABFA-00A0C9C6E38D}");
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
    // Adds a multiplexer for `type` (MEDIASUBTYPE_Avi) and a file writer on `file`.
    virtual HRESULT SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                      IFileSinkFilter** sink) = 0;
    // Finds `iid` on the filter or pin `source`, then upstream and downstream of it.
    virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid,
                                  void** object) = 0;
    virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                 IBaseFilter* compressor, IBaseFilter* renderer) = 0;
    virtual HRESULT ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter,
                                  REFERENCE_TIME* start, REFERENCE_TIME* stop, WORD start_cookie,
                                  WORD stop_cookie) = 0;
    virtual HRESULT AllocCapFile(LPCOLESTR file, ULONGLONG size) = 0;
    virtual HRESULT CopyCaptureFile(LPOLESTR old_file, LPOLESTR new_file, int allow_escape,
                                    IAMCopyCaptureFileProgress* callback) = 0;
    virtual HRESULT FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                            BOOL unconnected, int index, IPin** pin) = 0;
};

struct ICaptureGraphBuilder : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{BF87B6E0-8C27-11D0-B3F0-00AA003761C5}");
    virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
    virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
    virtual HRESULT SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                      IFileSinkFilter** sink) = 0;
    virtual HRESULT FindInterface(const GUID* category, IBaseFilter* filter, REFIID iid, void** object) = 0;
    virtual HRESULT RenderStream(const GUID* category, IUnknown* source, IBaseFilter* compressor,
                                 IBaseFilter* renderer) = 0;
};

struct IKsPropertySet : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{31EFAC30-515C-11D0-A9AA-00AA0061BE93}");
    virtual HRESULT Set(REFGUID set, DWORD id, void* instance, DWORD instance_size, void* data,
                        DWORD data_size) = 0;
    virtual HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD instance_size, void* data,
                        DWORD data_size, DWORD* returned) = 0;
    virtual HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) = 0;
};

struct IAMExtDevice : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B5730A90-1A2C-11CF-8C23-00AA006B6814}");
    virtual HRESULT GetCapability(LONG capability, LONG* value, double* value2) = 0;
    virtual HRESULT get_ExternalDeviceID(LPOLESTR* id) = 0;  // task memory, at least 8 bytes
    virtual HRESULT get_ExternalDeviceVersion(LPOLESTR* version) = 0;
    virtual HRESULT put_DevicePower(LONG mode) = 0;
    virtual HRESULT get_DevicePower(LONG* mode) = 0;
    virtual HRESULT Calibrate(HEVENT event, LONG mode, LONG* status) = 0;
    virtual HRESULT put_DevicePort(LONG port) = 0;
    virtual HRESULT get_DevicePort(LONG* port) = 0;
};

struct IAMExtTransport : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{A03CD5F0-3045-11CF-8C44-00AA006B6814}");
    virtual HRESULT GetCapability(LONG capability, LONG* value, double* value2) = 0;
    virtual HRESULT put_MediaState(LONG state) = 0;
    virtual HRESULT get_MediaState(LONG* state) = 0;
    virtual HRESULT put_LocalControl(LONG state) = 0;
    virtual HRESULT get_LocalControl(LONG* state) = 0;
    virtual HRESULT GetStatus(LONG item, LONG* value) = 0;
    // With ED_RAW_EXT_DEV_CMD, `value` is the command length and `text` the command buffer, which gets
    // the device's response.
    virtual HRESULT GetTransportBasicParameters(LONG parameter, LONG* value, LPOLESTR* text) = 0;
    virtual HRESULT SetTransportBasicParameters(LONG parameter, LONG value, LPCOLESTR text) = 0;
    virtual HRESULT GetTransportVideoParameters(LONG parameter, LONG* value) = 0;
    virtual HRESULT SetTransportVideoParameters(LONG parameter, LONG value) = 0;
    virtual HRESULT GetTransportAudioParameters(LONG parameter, LONG* value) = 0;
    virtual HRESULT SetTransportAudioParameters(LONG parameter, LONG value) = 0;
    virtual HRESULT put_Mode(LONG mode) = 0;
    virtual HRESULT get_Mode(LONG* mode) = 0;
    virtual HRESULT put_Rate(double rate) = 0;
    virtual HRESULT get_Rate(double* rate) = 0;
};

struct TIMECODE_SAMPLE {
    LONGLONG qwTick;
    struct {
        WORD wFrameRate;
        WORD wFrameFract;
        DWORD dwFrames;
    } timecode;
    DWORD dwUser;
    DWORD dwFlags;
};

struct IAMTimecodeReader : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{9B496CE1-811B-11CF-8C77-00AA006B6814}");
    virtual HRESULT GetTCRMode(LONG param, LONG* value) = 0;
    virtual HRESULT SetTCRMode(LONG param, LONG value) = 0;
    virtual HRESULT put_VITCLine(LONG line) = 0;
    virtual HRESULT get_VITCLine(LONG* line) = 0;
    virtual HRESULT GetTimecode(TIMECODE_SAMPLE* sample) = 0;
};

struct IAMOpenProgress : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{8E1C39A1-DE53-11CF-AA63-0080C744528D}");
    virtual HRESULT QueryProgress(LONGLONG* total, LONGLONG* current) = 0;
    virtual HRESULT AbortOperation() = 0;
};

// IAMStreamSelect::Info flags and Enable flags.
inline constexpr DWORD AMSTREAMSELECTINFO_ENABLED = 0x1;
inline constexpr DWORD AMSTREAMSELECTINFO_EXCLUSIVE = 0x2;
inline constexpr DWORD AMSTREAMSELECTENABLE_ENABLE = 0x1;
inline constexpr DWORD AMSTREAMSELECTENABLE_ENABLEALL = 0x2;

struct IAMStreamSelect : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{C1960960-17F5-11D1-ABE1-00A0C905F375}");
    virtual HRESULT Count(DWORD* count) = 0;
    virtual HRESULT Info(LONG index, AM_MEDIA_TYPE** mt, DWORD* flags, LCID* locale, DWORD* group,
                         LPWSTR* name, IUnknown** object, IUnknown** unknown) = 0;
    virtual HRESULT Enable(LONG index, DWORD flags) = 0;
};

// The graph's sample grabber: a callback sees each sample, and the last one can be kept.
struct ISampleGrabberCB : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{0579154A-2B53-4994-B0D0-E773148EFF85}");
    virtual HRESULT SampleCB(double time, IMediaSample* sample) = 0;
    virtual HRESULT BufferCB(double time, BYTE* buffer, LONG length) = 0;
};

struct ISampleGrabber : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{6B652FFF-11FE-4FCE-92AD-0266B5D7C78F}");
    virtual HRESULT SetOneShot(BOOL one_shot) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* mt) = 0;
    virtual HRESULT SetBufferSamples(BOOL buffer) = 0;
    // With a null buffer, the size needed; E_INVALIDARG when the buffer is too small.
    virtual HRESULT GetCurrentBuffer(LONG* size, LONG* buffer) = 0;
    virtual HRESULT GetCurrentSample(IMediaSample** sample) = 0;
    // `which` 0: SampleCB, 1: BufferCB.
    virtual HRESULT SetCallback(ISampleGrabberCB* callback, LONG which) = 0;
};

// Media objects: stream transforms that are not filters, driven by the DMO wrapper filter. Buffers are
// handed in and out through IMediaBuffer.
struct IMediaBuffer : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{59EFF8B9-938C-4A26-82F2-95CB84CDC837}");
    virtual HRESULT SetLength(DWORD length) = 0;
    virtual HRESULT GetMaxLength(DWORD* length) = 0;
    virtual HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) = 0;
};

using DMO_MEDIA_TYPE = AM_MEDIA_TYPE;

struct DMO_OUTPUT_DATA_BUFFER {
    IMediaBuffer* pBuffer;
    DWORD dwStatus;
    REFERENCE_TIME rtTimestamp;
    REFERENCE_TIME rtTimelength;
};

constexpr DWORD DMO_SET_TYPEF_TEST_ONLY = 0x1, DMO_SET_TYPEF_CLEAR = 0x2;
constexpr DWORD DMO_INPUT_DATA_BUFFERF_SYNCPOINT = 0x1, DMO_INPUT_DATA_BUFFERF_TIME = 0x2,
                DMO_INPUT_DATA_BUFFERF_TIMELENGTH = 0x4;
constexpr DWORD DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT = 0x1, DMO_OUTPUT_DATA_BUFFERF_TIME = 0x2,
                DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH = 0x4, DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE = 0x01000000;
constexpr HRESULT DMO_E_NO_MORE_ITEMS = HRESULT(0x80040206), DMO_E_TYPE_NOT_ACCEPTED = HRESULT(0x8004025B),
                  DMO_E_TYPE_NOT_SET = HRESULT(0x80040207), DMO_E_NOTACCEPTING = HRESULT(0x80040204);

struct IMediaObject : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{D8AD0F58-5494-4102-97C5-EC798E59BCF4}");
    virtual HRESULT GetStreamCount(DWORD* inputs, DWORD* outputs) = 0;
    // DMO_E_NO_MORE_ITEMS past the last type; the type is the caller's to free with FreeMediaType.
    virtual HRESULT GetOutputType(DWORD stream, DWORD index, DMO_MEDIA_TYPE* mt) = 0;
    virtual HRESULT SetInputType(DWORD stream, const DMO_MEDIA_TYPE* mt, DWORD flags) = 0;
    virtual HRESULT SetOutputType(DWORD stream, const DMO_MEDIA_TYPE* mt, DWORD flags) = 0;
    virtual HRESULT GetOutputSizeInfo(DWORD stream, DWORD* size, DWORD* alignment) = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT Discontinuity(DWORD stream) = 0;
    virtual HRESULT AllocateStreamingResources() = 0;
    virtual HRESULT FreeStreamingResources() = 0;
    // DMO_E_NOTACCEPTING while output is waiting to be taken.
    virtual HRESULT ProcessInput(DWORD stream, IMediaBuffer* buffer, DWORD flags, REFERENCE_TIME time,
                                 REFERENCE_TIME length) = 0;
    // S_FALSE when no output was made.
    virtual HRESULT ProcessOutput(DWORD flags, DWORD count, DMO_OUTPUT_DATA_BUFFER* buffers, DWORD* status) = 0;
};

struct IDMOWrapperFilter : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{52D6F586-9F0F-4824-8FC8-E32CA04930C2}");
    virtual HRESULT Init(REFCLSID dmo, REFCLSID category) = 0;
};

inline constexpr const IID& IID_IReferenceClock = IReferenceClock::kIid;
inline constexpr const IID& IID_IMediaFilter = IMediaFilter::kIid;
inline constexpr const IID& IID_IBaseFilter = IBaseFilter::kIid;
inline constexpr const IID& IID_IPin = IPin::kIid;
inline constexpr const IID& IID_IEnumPins = IEnumPins::kIid;
inline constexpr const IID& IID_IEnumMediaTypes = IEnumMediaTypes::kIid;
inline constexpr const IID& IID_IEnumFilters = IEnumFilters::kIid;
inline constexpr const IID& IID_IMediaSample = IMediaSample::kIid;
inline constexpr const IID& IID_IMediaSample2 = IMediaSample2::kIid;
inline constexpr const IID& IID_IMemAllocator = IMemAllocator::kIid;
inline constexpr const IID& IID_IMemAllocatorCallbackTemp = IMemAllocatorCallbackTemp::kIid;
inline constexpr const IID& IID_IMemInputPin = IMemInputPin::kIid;
inline constexpr const IID& IID_IQualityControl = IQualityControl::kIid;
inline constexpr const IID& IID_IPinConnection = IPinConnection::kIid;
inline constexpr const IID& IID_IAsyncReader = IAsyncReader::kIid;
inline constexpr const IID& IID_IFilterGraph = IFilterGraph::kIid;
inline constexpr const IID& IID_IGraphBuilder = IGraphBuilder::kIid;
inline constexpr const IID& IID_IFilterGraph2 = IFilterGraph2::kIid;
inline constexpr const IID& IID_IMediaEventSink = IMediaEventSink::kIid;
inline constexpr const IID& IID_IMediaControl = IMediaControl::kIid;
inline constexpr const IID& IID_IMediaEvent = IMediaEvent::kIid;
inline constexpr const IID& IID_IMediaEventEx = IMediaEventEx::kIid;
inline constexpr const IID& IID_IMediaSeeking = IMediaSeeking::kIid;
inline constexpr const IID& IID_IMediaPosition = IMediaPosition::kIid;
inline constexpr const IID& IID_IBasicAudio = IBasicAudio::kIid;
inline constexpr const IID& IID_IVideoWindow = IVideoWindow::kIid;
inline constexpr const IID& IID_IBasicVideo = IBasicVideo::kIid;
inline constexpr const IID& IID_IQualProp = IQualProp::kIid;
inline constexpr const IID& IID_IAMFilterMiscFlags = IAMFilterMiscFlags::kIid;
inline constexpr const IID& IID_IFileSourceFilter = IFileSourceFilter::kIid;
inline constexpr const IID& IID_IFileSinkFilter = IFileSinkFilter::kIid;
inline constexpr const IID& IID_IFileSinkFilter2 = IFileSinkFilter2::kIid;
inline constexpr const IID& IID_IEnumRegFilters = IEnumRegFilters::kIid;
inline constexpr const IID& IID_IFilterMapper = IFilterMapper::kIid;
inline constexpr const IID& IID_IFilterMapper2 = IFilterMapper2::kIid;
inline constexpr const IID& IID_ICreateDevEnum = ICreateDevEnum::kIid;
inline constexpr const IID& IID_IAMStreamConfig = IAMStreamConfig::kIid;
inline constexpr const IID& IID_ICaptureGraphBuilder2 = ICaptureGraphBuilder2::kIid;
inline constexpr const IID& IID_ICaptureGraphBuilder = ICaptureGraphBuilder::kIid;
inline constexpr const IID& IID_IKsPropertySet = IKsPropertySet::kIid;
inline constexpr const IID& IID_IAMExtDevice = IAMExtDevice::kIid;
inline constexpr const IID& IID_IAMExtTransport = IAMExtTransport::kIid;
inline constexpr const IID& IID_IAMTimecodeReader = IAMTimecodeReader::kIid;
inline constexpr const IID& IID_IAMOpenProgress = IAMOpenProgress::kIid;
inline constexpr const IID& IID_IAMStreamSelect = IAMStreamSelect::kIid;
inline constexpr const IID& IID_ISampleGrabber = ISampleGrabber::kIid;
inline constexpr const IID& IID_ISampleGrabberCB = ISampleGrabberCB::kIid;
inline constexpr const IID& IID_IDMOWrapperFilter = IDMOWrapperFilter::kIid;
inline constexpr const IID& IID_IMediaObject = IMediaObject::kIid;
inline constexpr const IID& IID_IMediaBuffer = IMediaBuffer::kIid;
