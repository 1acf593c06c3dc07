/*
 * Looks for an album's clip list first and the movie's second, wraps the raw bytes in a memory
 * file and lets ClipList::Serialize rebuild the clips. An exception during loading ends in an
 * empty list and kDragNothing, so the caller gets a whole list or none.
 */
#include "app/views/dragged_clips.h"

#include <optional>
#include <vector>

#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/foundation/x_mem_file.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

constexpr UINT kLoadBuffer = 4096;
constexpr char kLibraryFormat[] = "KestovaLibraryClipList";

}  // namespace

DragSource ReadDraggedClipList(COleDataObject& data, ClipList& clips, const char* reader) {
    clips.RemoveAll();
    DragSource source = kDragNothing;
    std::optional<std::vector<BYTE>> bytes;
    if (data.IsDataAvailable(RegisterClipboardFormat(kLibraryFormat))) {
        source = kDragLibrary;
        bytes = data.GetData(RegisterClipboardFormat(kLibraryFormat));
    } else if (data.IsDataAvailable(RegisterClipboardFormat(Movie::kClipboardFormat))) {
        source = kDragMovie;
        bytes = data.GetData(RegisterClipboardFormat(Movie::kClipboardFormat));
    }
    if (source == kDragNothing || !bytes || bytes->empty()) return kDragNothing;
    try {
        XMemFile file(bytes->data(), static_cast<uint32_t>(bytes->size()));
        CArchive ar(&file, CArchive::load, kLoadBuffer);
        clips.Serialize(ar);
        ar.Close();
    } catch (const std::exception& error) {
        TracePrintf("%s - damaged clip list: %s\n", reader, error.what());
        // Serialize may have added some clips before it threw, so the list is emptied again.
        clips.RemoveAll();
        return kDragNothing;
    }
    // Reached only with a fully loaded list.
    clips.UpdateTimes();
    return source;
}

}  // namespace fw
