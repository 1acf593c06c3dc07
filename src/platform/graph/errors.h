/*
 * Defines the filter-graph layer's HRESULT constants and event numbers, and declares the functions
 * that turn a result code into text. FW_GRAPH_RESULTS applies the macro it is given to each row's
 * name, value and text: the expansion below makes the constants, and errors.cpp expands the same
 * rows into the table that AMGetErrorTextA and AMGetErrorTextW search. A new row therefore brings
 * its constant and its text together. The event codes stand apart from that list: they have no
 * text here and travel with two parameters, as when the DMO wrapper calls
 * NotifyEvent(EC_ERRORABORT, hr, 0).
 */
#pragma once

// Result codes and event codes of the filter-graph layer.

#include "platform/graph/com.h"

// One list serves the constants and the texts of AMGetErrorText.
#define FW_GRAPH_RESULTS(X)                                                                              \
    X(VFW_E_INVALIDMEDIATYPE, 0x80040200, "The media type is not valid.")                                \
    X(VFW_E_INVALIDSUBTYPE, 0x80040201, "The media subtype is not valid.")                               \
    X(VFW_E_NEED_OWNER, 0x80040202, "This object can only be created as an aggregated object.")          \
    X(VFW_E_ENUM_OUT_OF_SYNC, 0x80040203, "The state of the enumerated object has changed.")             \
    X(VFW_E_ALREADY_CONNECTED, 0x80040204, "At least one of the pins is already connected.")             \
    X(VFW_E_FILTER_ACTIVE, 0x80040205, "This operation cannot be done while the filter is active.")      \
    X(VFW_E_NO_TYPES, 0x80040206, "One of the pins offers no media type.")                               \
    X(VFW_E_NO_ACCEPTABLE_TYPES, 0x80040207, "The two pins share no media type.")                        \
    X(VFW_E_INVALID_DIRECTION, 0x80040208, "Two pins of the same direction cannot be connected.")        \
    X(VFW_E_NOT_CONNECTED, 0x80040209, "The pin is not connected.")                                      \
    X(VFW_E_NO_ALLOCATOR, 0x8004020A, "No sample buffer allocator is available.")                        \
    X(VFW_E_RUNTIME_ERROR, 0x8004020B, "A run-time error occurred.")                                     \
    X(VFW_E_BUFFER_NOTSET, 0x8004020C, "No buffer space has been set.")                                  \
    X(VFW_E_BUFFER_OVERFLOW, 0x8004020D, "The buffer is not big enough.")                                \
    X(VFW_E_BADALIGN, 0x8004020E, "The alignment is not valid.")                                         \
    X(VFW_E_ALREADY_COMMITTED, 0x8004020F, "The allocator is committed; its properties cannot change.")  \
    X(VFW_E_BUFFERS_OUTSTANDING, 0x80040210, "One or more buffers are still in use.")                    \
    X(VFW_E_NOT_COMMITTED, 0x80040211, "The allocator is not committed.")                                \
    X(VFW_E_SIZENOTSET, 0x80040212, "The allocator has no buffer size set.")                             \
    X(VFW_E_NO_CLOCK, 0x80040213, "No clock is available to lock to.")                                   \
    X(VFW_E_NO_SINK, 0x80040214, "No quality sink has been set.")                                        \
    X(VFW_E_NO_INTERFACE, 0x80040215, "A required interface has not been implemented.")                  \
    X(VFW_E_NOT_FOUND, 0x80040216, "An object or name was not found.")                                   \
    X(VFW_E_CANNOT_CONNECT, 0x80040217, "No combination of filters could make the connection.")          \
    X(VFW_E_CANNOT_RENDER, 0x80040218, "No combination of filters could render the stream.")             \
    X(VFW_E_CHANGING_FORMAT, 0x80040219, "The format could not be changed dynamically.")                 \
    X(VFW_E_STATE_CHANGED, 0x80040223, "The state changed while waiting for the operation.")             \
    X(VFW_E_NOT_STOPPED, 0x80040224, "The operation needs the filter to be stopped.")                    \
    X(VFW_E_NOT_PAUSED, 0x80040225, "The operation needs the filter to be paused.")                      \
    X(VFW_E_NOT_RUNNING, 0x80040226, "The operation needs the filter to be running.")                    \
    X(VFW_E_WRONG_STATE, 0x80040227, "The operation cannot be done in the current state.")               \
    X(VFW_E_START_TIME_AFTER_END, 0x80040228, "The sample starts after its end.")                        \
    X(VFW_E_INVALID_RECT, 0x80040229, "The rectangle is not valid.")                                     \
    X(VFW_E_TYPE_NOT_ACCEPTED, 0x8004022A, "The pin does not accept this media type.")                   \
    X(VFW_E_SAMPLE_REJECTED, 0x8004022B, "The sample cannot be rendered.")                               \
    X(VFW_E_SAMPLE_REJECTED_EOS, 0x8004022C, "The sample came after the end of the stream.")             \
    X(VFW_E_DUPLICATE_NAME, 0x8004022D, "A filter of that name is already in the graph.")                \
    X(VFW_S_DUPLICATE_NAME, 0x0004022D, "The filter was added under another name.")                      \
    X(VFW_E_TIMEOUT, 0x8004022E, "The time-out ran out.")                                                \
    X(VFW_E_INVALID_FILE_FORMAT, 0x8004022F, "The file format is not valid.")                            \
    X(VFW_E_ENUM_OUT_OF_RANGE, 0x80040230, "The list has already been exhausted.")                       \
    X(VFW_E_CIRCULAR_GRAPH, 0x80040231, "The graph would be circular.")                                  \
    X(VFW_E_NOT_ALLOWED_TO_SAVE, 0x80040232, "Saving is not allowed in this state.")                     \
    X(VFW_E_TIME_ALREADY_PASSED, 0x80040233, "The time has already passed.")                             \
    X(VFW_E_ALREADY_CANCELLED, 0x80040234, "The request has already been cancelled.")                    \
    X(VFW_E_CORRUPT_GRAPH_FILE, 0x80040235, "The graph file is damaged.")                                \
    X(VFW_E_ADVISE_ALREADY_SET, 0x80040236, "An advise link already exists.")                            \
    X(VFW_S_STATE_INTERMEDIATE, 0x00040237, "The state transition has not completed.")                   \
    X(VFW_E_NO_ADVISE_SET, 0x80040239, "No advise link has been set.")                                   \
    X(VFW_E_NO_FULLSCREEN, 0x8004023A, "No full-screen mode is available.")                              \
    X(VFW_E_IN_FULLSCREEN_MODE, 0x8004023B, "This cannot be done in full-screen mode.")                  \
    X(VFW_E_UNKNOWN_FILE_TYPE, 0x80040240, "The file type is not known.")                                \
    X(VFW_E_CANNOT_LOAD_SOURCE_FILTER, 0x80040241, "The source filter for this file could not be loaded.") \
    X(VFW_S_PARTIAL_RENDER, 0x00040242, "Some of the streams of this file are in a format that is not supported.") \
    X(VFW_E_FILE_TOO_SHORT, 0x80040243, "The file is shorter than its header says.")                     \
    X(VFW_E_INVALID_FILE_VERSION, 0x80040244, "The file's version number is not valid.")                 \
    X(VFW_S_SOME_DATA_IGNORED, 0x00040245, "Some of the data was ignored.")                              \
    X(VFW_S_CONNECTIONS_DEFERRED, 0x00040246, "Some connections were deferred.")                         \
    X(VFW_E_INVALID_CLSID, 0x80040247, "The class id is not valid.")                                     \
    X(VFW_E_INVALID_MEDIA_TYPE, 0x80040248, "The media type is not valid.")                              \
    X(VFW_E_SAMPLE_TIME_NOT_SET, 0x80040249, "The sample has no time stamp.")                            \
    X(VFW_S_RESOURCE_NOT_NEEDED, 0x00040250, "The resource is not needed.")                              \
    X(VFW_E_MEDIA_TIME_NOT_SET, 0x80040251, "The sample has no media time.")                             \
    X(VFW_E_NO_TIME_FORMAT_SET, 0x80040252, "No time format has been selected.")                         \
    X(VFW_E_MONO_AUDIO_HW, 0x80040253, "The sound hardware plays one channel only.")                     \
    X(VFW_S_MEDIA_TYPE_IGNORED, 0x00040254, "The media type was ignored.")                               \
    X(VFW_E_NO_DECOMPRESSOR, 0x80040255, "No decompressor could be found for this stream.")              \
    X(VFW_E_NO_AUDIO_HARDWARE, 0x80040256, "No sound hardware is available.")                            \
    X(VFW_S_VIDEO_NOT_RENDERED, 0x00040257, "The video stream could not be rendered.")                   \
    X(VFW_S_AUDIO_NOT_RENDERED, 0x00040258, "The sound stream could not be rendered.")                   \
    X(VFW_E_UNSUPPORTED_AUDIO, 0x8004025C, "The sound format is not supported.")                         \
    X(VFW_E_UNSUPPORTED_VIDEO, 0x8004025D, "The video format is not supported.")                         \
    X(VFW_E_NOT_IN_GRAPH, 0x8004025F, "The filter is not in a graph.")                                   \
    X(VFW_S_ESTIMATED, 0x00040260, "The value is an estimate.")                                          \
    X(VFW_E_NO_TIME_FORMAT, 0x80040261, "The time format is not supported.")                             \
    X(VFW_E_READ_ONLY, 0x80040262, "The object is read-only.")                                           \
    X(VFW_E_BUFFER_UNDERFLOW, 0x80040264, "The buffer holds too little data.")                           \
    X(VFW_E_UNSUPPORTED_STREAM, 0x80040265, "The stream is not supported.")                              \
    X(VFW_E_NO_TRANSPORT, 0x80040266, "The pins share no transport.")                                    \
    X(VFW_S_STREAM_OFF, 0x00040267, "The stream is turned off.")                                         \
    X(VFW_S_CANT_CUE, 0x00040268, "The graph cannot be cued: a live source delivers nothing while paused.") \
    X(VFW_S_NO_STOP_TIME, 0x00040270, "The sample has a start time only.")                               \
    X(VFW_E_NO_CAPTURE_HARDWARE, 0x80040275, "No capture hardware is available.")                        \
    X(VFW_E_CODECAPI_LINEAR_RANGE, 0x80040310, "The parameter has a linear range.")                      \
    X(VFW_E_BAD_KEY, 0x800403F2, "A registry key is damaged.")                                           \
    X(VFW_S_NO_MORE_ITEMS, 0x00040103, "The end of the list has been reached.")

// Keeps the name and value and drops the text. The top bit of the value separates failure from
// success: 0x8004022D is caught by FAILED, while 0x0004022D passes SUCCEEDED, though both concern
// a duplicate name. The VFW_S_ codes are thus successes other than S_OK, and a caller who cares
// must compare for them. DmoWrapper::GetMediaType is a case in point: it ends its list with
// VFW_S_NO_MORE_ITEMS, which FAILED does not catch, and leaves the caller's media type unfilled.
#define FW_DECLARE_GRAPH_RESULT(name, value, text) inline constexpr HRESULT name = MakeHResult(value);
// Each row expands to a whole declaration with its own semicolon, so none follows the list. A name
// used twice stops the build as a redefinition, but a value used twice would compile, and the text
// lookup would then reach only the first of the two rows. Equal texts do not mean equal codes:
// VFW_E_INVALIDMEDIATYPE is 0x80040200 and VFW_E_INVALID_MEDIA_TYPE is 0x80040248, both with the
// same words, so a comparison has to name the one that was returned.
FW_GRAPH_RESULTS(FW_DECLARE_GRAPH_RESULT)

// The text of a result code into `buffer` (at most `size` characters with the terminator); the number of
// characters written without it, 0 when the buffer is null or empty. Codes of the object model get its text.
DWORD AMGetErrorTextA(HRESULT hr, char* buffer, DWORD size);
// Here `size` counts WCHARs, not bytes, so passing sizeof of the array would overstate the room
// and let the copy run past its end. Text that does not fit is cut without an error: for
// VFW_E_INVALIDMEDIATYPE and a size of 10, the buffer gets "The media" and the terminator, and the
// result is 9. A result of size - 1 can therefore mean either an exact fit or a cut text. The text
// is widened byte by byte, with no code page conversion.
DWORD AMGetErrorTextW(HRESULT hr, WCHAR* buffer, DWORD size);
// The name without a suffix is tied to the narrow version whatever the build's character set; wide
// callers have to name AMGetErrorTextW themselves.
inline DWORD AMGetErrorText(HRESULT hr, char* buffer, DWORD size) { return AMGetErrorTextA(hr, buffer, size); }

// Event codes that filters send to the graph and the graph hands to its owner.
inline constexpr LONG EC_COMPLETE = 0x01;          // param1 result, param2 the filter (graph-wide: 0)
// Event codes are a number space of their own, not HRESULTs: EC_COMPLETE has the same value as
// S_FALSE. Never pass one to FAILED or to the text functions; a result that belongs to an event
// goes in its parameters.
inline constexpr LONG EC_USERABORT = 0x02;
// DmoWrapper::EndOfStream sends this when draining the object fails, and then returns without
// passing the end of stream on, so the event is what tells the graph that the stream broke off.
inline constexpr LONG EC_ERRORABORT = 0x03;        // param1 result
inline constexpr LONG EC_TIME = 0x04;
inline constexpr LONG EC_REPAINT = 0x05;
// This and the next code differ in whether the stream stopped because of the error or plays on in
// spite of it.
inline constexpr LONG EC_STREAM_ERROR_STOPPED = 0x06;
inline constexpr LONG EC_STREAM_ERROR_STILLPLAYING = 0x07;
inline constexpr LONG EC_ERROR_STILLPLAYING = 0x08;
inline constexpr LONG EC_PALETTE_CHANGED = 0x09;
inline constexpr LONG EC_VIDEO_SIZE_CHANGED = 0x0A;
inline constexpr LONG EC_QUALITY_CHANGE = 0x0B;
inline constexpr LONG EC_SHUTTING_DOWN = 0x0C;
inline constexpr LONG EC_CLOCK_CHANGED = 0x0D;
inline constexpr LONG EC_PAUSED = 0x0E;
// The numbers are written out, not counted up, because senders and receivers must agree on them.
// Gaps such as 0x0F just before this one are part of the numbering, so do not close them.
inline constexpr LONG EC_OPENING_FILE = 0x10;
inline constexpr LONG EC_BUFFERING_DATA = 0x11;
inline constexpr LONG EC_FULLSCREEN_LOST = 0x12;
inline constexpr LONG EC_ACTIVATE = 0x13;
inline constexpr LONG EC_NEED_RESTART = 0x14;
inline constexpr LONG EC_WINDOW_DESTROYED = 0x15;
inline constexpr LONG EC_DISPLAY_CHANGED = 0x16;
inline constexpr LONG EC_STARVATION = 0x17;
// In DirectShow both parameters of this event are BSTRs, which the receiver releases through
// IMediaEvent::FreeEventParams.
inline constexpr LONG EC_OLE_EVENT = 0x18;
inline constexpr LONG EC_NOTIFY_WINDOW = 0x19;
inline constexpr LONG EC_STREAM_CONTROL_STOPPED = 0x1A;
inline constexpr LONG EC_STREAM_CONTROL_STARTED = 0x1B;
// After a seek that asks for a segment, a DirectShow source signals this in place of the end of
// the stream, so code that waits for EC_COMPLETE alone would not see the segment finish.
inline constexpr LONG EC_END_OF_SEGMENT = 0x1C;
inline constexpr LONG EC_SEGMENT_STARTED = 0x1D;
// A duration read earlier is stale once this arrives and has to be asked for again.
inline constexpr LONG EC_LENGTH_CHANGED = 0x1E;
// DirectShow uses this one code both for a device's removal and for its return; the second
// parameter tells them apart, 0 for removed and 1 for available again.
inline constexpr LONG EC_DEVICE_LOST = 0x1F;
inline constexpr LONG EC_STEP_COMPLETE = 0x24;
inline constexpr LONG EC_TIMECODE_AVAILABLE = 0x30;
inline constexpr LONG EC_EXTDEVICE_MODE_CHANGE = 0x31;
inline constexpr LONG EC_STATE_CHANGE = 0x32;
inline constexpr LONG EC_GRAPH_CHANGED = 0x50;
inline constexpr LONG EC_CLOCK_UNSET = 0x51;
// Start of the range left to applications: a private event takes EC_USER plus an offset, for
// example 0x8001, and so stays clear of the system codes, which all lie below 0x8000 here.
inline constexpr LONG EC_USER = 0x8000;
