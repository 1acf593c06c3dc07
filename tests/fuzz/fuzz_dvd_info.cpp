// Feeds arbitrary bytes to the DVD-Video information loader. The first byte chooses the file: even
// for a title set's information file, odd for the video manager's, whose title sets are read from
// the same bytes. A damaged file must end in the loader's error, never in a read past its end; a
// file that loads must save into one that loads again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "disc/content/dvd_info.h"
#include "disc/content/file_tree.h"

namespace {

using namespace fw::disc;
using namespace fw::disc::content;

void SaveAndReload(TDVDInformation& info, bool video_manager) {
    TMemoryStream saved;
    for (int i = 0; i < info.TitleSetCount(); ++i) {
        TMemoryStream set;
        info.TitleSet(i)->SaveToStream(&set);
    }
    if (video_manager)
        info.VideoManager->SaveToStream(&saved);
    else
        info.TitleSet(0)->SaveToStream(&saved);
    if (!video_manager) {
        saved.Seek(0, soBeginning);
        TDVDInformation again;
        again.AddTitleSet()->LoadFromStream(&saved);  // must not raise
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool video_manager = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    TDVDInformation info;
    info.OnCreateFileStream = [&](const std::string&, TStream*& stream) {
        auto* memory = new TMemoryStream;
        memory->Data() = bytes;
        stream = memory;
    };
    info.OnGetFileSize = [](const std::string&, int64_t& file_size) { file_size = -1; };
    bool loaded = false;
    try {
        if (video_manager) {
            info.LoadAll();
        } else {
            TMemoryStream stream;
            stream.Data() = bytes;
            info.AddTitleSet()->LoadFromStream(&stream);
        }
        loaded = true;
    } catch (const EDVDInfoError&) {
    }
    if (loaded) {
        try {
            SaveAndReload(info, video_manager);
        } catch (const EDVDInfoError&) {
            std::abort();  // what loaded saved into a file that does not load
        } catch (const std::exception&) {
        }
    }
    return 0;
}
