#pragma once

// The DVD reader: the titles of a video DVD, from a VIDEO_TS folder, an image file or a drive,
// with a stream over each title's video objects. Recordable DVDs of the video-recording kinds are
// recognised by their folders only: they give their kind and no titles.

#include <cstdint>

#include "platform/object/hresult.h"

struct IStream;

namespace fw {

// Kinds of disc, the first field of the record.
enum DvdDiscKind : int32_t { kDvdKindNone = 0, kDvdKindVideo = 1, kDvdKindPlusVr = 2, kDvdKindMinusVr = 3 };

// Sound coding of a title's first sound stream.
enum DvdAudioCoding : int32_t {
    kDvdAudioOther = 0,
    kDvdAudioAc3 = 1,
    kDvdAudioMpeg1 = 2,
    kDvdAudioMpeg2Ext = 3,
    kDvdAudioLpcm = 4,
    kDvdAudioDts = 5,
};

// Results of the reader.
inline constexpr uint32_t kDvdReadOk = 0;
inline constexpr uint32_t kDvdReadNoTitles = 4097;          // a recorder's disc: its kind, no titles
inline constexpr uint32_t kDvdReadNoPath = 1;               // the path does not exist
inline constexpr uint32_t kDvdReadNotDvd = 0x81001002;      // no DVD there
inline constexpr uint32_t kDvdReadOpenFailed = 0x81001003;  // the disc cannot be opened
inline constexpr uint32_t kDvdReadBadTitle = 0x81001004;    // no such title
inline constexpr uint32_t kDvdReadBadInfo = 0x81001005;     // its information files cannot be read
inline constexpr uint32_t kDvdReadTestFailed = 0x81001006;  // the title's first sectors cannot be read

struct DVDTitle {
    // The title's sectors within its title set, as one run: its first sector, and the last one of
    // a run as long as all its cells together.
    uint32_t first_sector = 0;
    uint32_t last_sector = 0;
    double duration = 0;  // seconds
    int32_t aspect = 43;  // 169 for 16:9, 43 for 4:3
    int32_t audio = kDvdAudioOther;
    int32_t title_set = 0;  // for the reader
    int32_t program_chain = 0;
};

struct DVDDisc {
    int32_t kind = kDvdKindNone;
    int32_t title_count = 0;
    DVDTitle* titles = nullptr;  // title_count records, title n at n - 1
    void* reader = nullptr;      // the open disc
};

// Fills a fresh record from the disc or folder at `path`; 0 or 4097 on success.
uint32_t ReadDvdDisc(DVDDisc* disc, const char* path);
// A stream over title `title` (1 to the title count), read in blocks of `block_size` bytes (a
// multiple of 2048). Its first sectors are read as a test; 0 with `*out` set, else an error.
uint32_t GetTitleStream(DVDDisc* disc, int title, unsigned long block_size, IStream** out);
// Frees what the reader put in the record (not the record itself).
uint32_t RemoveStruct(DVDDisc* disc);

}  // namespace fw
