// A clip list put in a data source, for the clipboard or a drag, and the clipboard that the movie's
// paste commands read through the clipboard kit.

#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/foundation/clipboard_kit.h"
#include "app/foundation/x_mem_file.h"
#include "app/model/clip_list.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/ui/dataobject.h"

namespace fw {

// Writes the list to memory and caches the bytes in the source under the format: plain text for
// CF_TEXT, the serialized list for any other. On an exception nothing is cached.
bool ClipList::CopyToDataSource(COleDataSource& source, UINT format) {
    XMemFile stream;
    try {
        CArchive ar(&stream, CArchive::store, 4096);
        if (format == CF_TEXT) {
            WriteText(ar);
            // CF_TEXT data ends at a zero byte, so the terminator is part of the data.
            ar << static_cast<BYTE>(0);
        } else {
            Serialize(ar);
        }
        // Closing flushes the archive's 4096-byte buffer; the stream's length is complete only
        // after this.
        ar.Close();
    } catch (const std::exception&) {
        TracePrintf("ClipList::CopyToDataSource(): can not create memory stream\n");
        return false;
    }
    source.CacheData(format, std::span<const BYTE>(stream.GetBuffer(), static_cast<size_t>(stream.GetLength())));
    return true;
}

std::unique_ptr<COleDataSource> ClipList::CreateDataSource(UINT format) {
    auto source = std::make_unique<COleDataSource>();
    if (!CopyToDataSource(*source, format)) return nullptr;
    return source;
}

bool ClipList::SetClipboard(UINT format, bool with_text) {
    COleDataSource source;
    if (!CopyToDataSource(source, format)) return false;
    // Both forms are cached before the clipboard is touched, so a failure in either leaves its
    // contents as they were.
    if (with_text && !CopyToDataSource(source, CF_TEXT)) return false;
    source.SetClipboard();
    return true;
}

namespace {

class SystemClipboardKit final : public ClipboardKit {
public:
    UINT RegisterFormat(const std::string& name) override { return RegisterClipboardFormat(name); }
    // False means the clipboard could not be attached. A format it doesn't hold gives true with
    // empty bytes.
    bool Read(UINT format, std::vector<BYTE>& bytes) override {
        COleDataObject data;
        if (!data.AttachClipboard()) return false;
        std::optional<std::vector<BYTE>> held = data.GetData(format);
        bytes = held ? std::move(*held) : std::vector<BYTE>();
        return true;
    }
};

SystemClipboardKit g_clipboard_kit;
// The initializer runs for its side effect during static initialization. It must stay below the
// kit object, since objects in one source file are initialized in order.
[[maybe_unused]] const bool kClipboardKitInstalled = (SetClipboardKit(&g_clipboard_kit), true);

}  // namespace

}  // namespace fw
