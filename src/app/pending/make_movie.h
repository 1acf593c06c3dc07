#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "platform/ui/win_types.h"

namespace fw {
class ClipList;
class Compressor;
class DiscMenu;
class Dib;
class EFileWriter;
class EGraphBuilder;
class MovieFormat;
}  // namespace fw
class CWnd;

// The output compressor list has not arrived yet. Until it does no compressor is found: these
// answer "none" or "failed".
namespace fw::pending {

// The capture and render folders of the program's file log, where working files may lie; none
// until the file log exists.
std::vector<std::string> LoggedFolders();
// The display name of an output compressor; none until the compressor list exists.
std::optional<std::string> CompressorName(Compressor* compressor);

// The output compressor list: the first compressor of each kind, or by handler FOURCC.
Compressor* FindDvCompressor();
Compressor* FindMjpegCardCompressor();
Compressor* FindMjpegSoftwareCompressor();
Compressor* FindMpegCompressor();
Compressor* FindCompressorByHandler(unsigned long fourcc);
// Whether a compressor encodes frames of that size in that standard.
bool CompressorAcceptsFrame(Compressor* compressor, int width, int height, bool pal);
// The file writers of make movie (kind: the writer class ChooseFileWriter names); none until they
// exist.
EFileWriter* CreateFileWriter(int kind, EGraphBuilder* graph, const MovieFormat* format, ClipList* clips);
// What a compressor writes: DV, one of the two MJPEG kinds, or MPEG.
bool CompressorIsDvOutput(Compressor* compressor);
bool CompressorIsMjpegOutput(Compressor* compressor);
bool CompressorIsMpegOutput(Compressor* compressor);
// A compressor's field mode for frames of that height.
int CompressorFieldMode(Compressor* compressor, bool pal, int height);
// The compressor of a full name, a prefix of one or one of the fixed names.
Compressor* FindCompressorByName(const std::string& name);
// Whether the compressor takes a quality value, and a data rate.
bool CompressorHasQuality(Compressor* compressor);
bool CompressorHasDataRate(Compressor* compressor);
// The data rates the compressor accepts and proposes for a standard.
struct CompressorRates {
    int min = 0;
    int max = 0;
    int fallback = 0;
};
std::optional<CompressorRates> CompressorDataRates(Compressor* compressor, int standard);
// The data rate the compressor makes of frames of that size and rate at that quality.
std::optional<double> CompressorDataRate(Compressor* compressor, int width, int height, double fps, int quality);
// The name under which the list offers uncompressed sound.
std::optional<std::string> DefaultAudioCompression();

}  // namespace fw::pending

// The file maker that renders clips into a file has not arrived yet: none is made, and one that
// is handed over neither starts nor runs.
namespace fw::pending {

// Prepares the file maker for the format (whose name is the output path) and the clips.
bool FileMakerInitialize(RefObject& maker, const MovieFormat& format, ClipList& clips);
bool FileMakerStart(RefObject& maker);
void FileMakerStop(RefObject& maker);
bool FileMakerIsRunning(RefObject& maker);
// How far the current file has come, in frames.
Timecode FileMakerPosition(RefObject& maker);

// The disc menu's button highlight mask for all buttons of its current page, into an 8-bit picture.
bool RenderMenuHighlightMask(DiscMenu& menu, Dib& mask);
// One button's mask of its current page, into an 8-bit picture, and its rectangle on the menu; false
// while disc menus are not drawn.
bool RenderButtonMask(DiscMenu& menu, int button, Dib& mask);
bool GetButtonRect(DiscMenu& menu, int button, RECT& rect);

}  // namespace fw::pending

// The movie's segment maker has not arrived yet: it prepares no play list (the list is played as
// it is) and renders nothing in the background.
namespace fw::pending {

// A copy of `clips` with the gaps of its tracks filled for `format`; none.
RefPtr<ClipList> PreparePlayList(ClipList& clips, const MovieFormat& format);
// Hands the segment maker the list, its render format and the window for its notices, and starts,
// resumes, pauses or restarts its rendering; false: there is no segment maker.
bool SegmentMakerSetRenderList(ClipList& clips, const MovieFormat& format, CWnd* notify_window);
bool SegmentMakerRestart(ClipList& clips);
bool SegmentMakerReinitialize(ClipList& clips);
bool SegmentMakerPause();
bool SegmentMakerIsRendering();

}  // namespace fw::pending
