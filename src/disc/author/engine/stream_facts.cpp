/*
 * Reads the facts the disc layout needs straight from the elementary streams, before anything is
 * multiplexed. The video reader scans the file block by block for start codes: the first sequence
 * header gives size, rate and shape, the start code after it tells MPEG-1 from MPEG-2, and the
 * picture start codes that follow are counted. The sound check looks inside a WAVE file for
 * samples and passes other non-empty files unexamined. Both open their file through one helper and
 * report a refusal as false with a sentence in `why`.
 */
#include "disc/author/engine/stream_facts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "disc/author/error_log.h"
#include "platform/system/files.h"

namespace fw {
namespace {

constexpr size_t kReadBlock = 1 << 20;
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kPictureStart = 0x00;
constexpr uint8_t kExtensionStart = 0xB5;

struct FrameSize {
    int width, height;
};
// The picture sizes a DVD-Video disc carries, by standard; MPEG-1 only the smallest.
constexpr FrameSize kPalSizes[] = {{720, 576}, {704, 576}, {352, 576}, {352, 288}};
// Both tables keep the smallest size last, because SizeFits takes entry 3 as the one size allowed
// to MPEG-1.
constexpr FrameSize kNtscSizes[] = {{720, 480}, {704, 480}, {352, 480}, {352, 240}};

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens a regular file for reading; null with `why` set otherwise.
File OpenRegular(const std::string& path, const char* what, std::string* why) {
    struct stat status {};
    // stat follows links, so a link to a regular file is accepted. Folders, devices and pipes are
    // turned away before the open, which on a pipe could block.
    if (::stat(path.c_str(), &status) != 0) {
        *why = FormatText("cannot read the %s %s: %s", what, path.c_str(), std::strerror(errno));
        return File(nullptr, &std::fclose);
    }
    if (!S_ISREG(status.st_mode)) {
        *why = FormatText("cannot read the %s %s: it is not a file", what, path.c_str());
        return File(nullptr, &std::fclose);
    }
    File file(fw::OpenFileStreamForReading(path), &std::fclose);
    if (!file) {
        *why = FormatText("cannot read the %s %s: %s", what, path.c_str(), std::strerror(errno));
    }
    return file;
}

// Needs pal, mpeg2 and the size filled in. Width and height must match one table entry together:
// 704 x 576 fits PAL MPEG-2, but 704 x 288 fits nothing.
bool SizeFits(const VideoStreamFacts& facts) {
    const auto fits = [&](const FrameSize& size) { return size.width == facts.width && size.height == facts.height; };
    if (facts.pal) {
        return facts.mpeg2 ? std::any_of(std::begin(kPalSizes), std::end(kPalSizes), fits)
                           : fits(kPalSizes[3]);
    }
    return facts.mpeg2 ? std::any_of(std::begin(kNtscSizes), std::end(kNtscSizes), fits) : fits(kNtscSizes[3]);
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

bool ReadVideoStreamFacts(const std::string& path, VideoStreamFacts* facts, std::string* why) {
    File file = OpenRegular(path, "video", why);
    if (!file) {
        return false;
    }
    *facts = {};
    bool header = false, extension_checked = false;
    // The last three bytes of the block before, so that a start code across two blocks is found.
    std::vector<uint8_t> block(kReadBlock + 3 + 8);
    size_t carried = 0;
    // The bytes gathered and their count live outside the read loop, so a sequence header cut by
    // the end of a block is continued with the first byte of the next one.
    uint8_t sequence[8] = {};
    size_t sequence_got = 0;
    bool in_sequence = false, awaiting_extension = false;
    for (;;) {
        const size_t got = std::fread(block.data() + carried, 1, kReadBlock, file.get());
        if (got == 0) {
            break;
        }
        const size_t end = carried + got;
        for (size_t i = 0; i < end; ++i) {
            if (in_sequence) {
                sequence[sequence_got++] = block[i];
                if (sequence_got == sizeof sequence) {
                    in_sequence = false;
                    header = true;
                    // Width and height are 12 bits each, packed into three bytes. For 2D 02 40 the
                    // width is 0x2D0 = 720 and the height 0x240 = 576.
                    facts->width = int(sequence[0]) << 4 | sequence[1] >> 4;
                    facts->height = int(sequence[1] & 0x0F) << 8 | sequence[2];
                    const int rate = sequence[3] & 0x0F;
                    // The fourth byte holds the aspect code in its high half and the rate code in
                    // its low half. 0x33 is 16:9 at 25 frames a second; 0x34 is 16:9 at 29.97.
                    if (rate != 3 && rate != 4) {
                        *why = FormatText("the video %s has frame rate code %d; a DVD takes 25 or 29.97 frames a second",
                                          path.c_str(), rate);
                        return false;
                    }
                    facts->pal = rate == 3;
                    facts->wide = sequence[3] >> 4 == 3;
                    awaiting_extension = true;
                }
                continue;
            }
            // A start code is 00 00 01 and a code byte. The last three positions cannot hold a
            // whole one, so they are left for the next round, which finds them carried to the
            // front of the buffer.
            if (i + 3 >= end || block[i] != 0 || block[i + 1] != 0 || block[i + 2] != 1) {
                continue;
            }
            const uint8_t code = block[i + 3];
            if (code == kSequenceHeader && !header && !in_sequence) {
                in_sequence = true;
                sequence_got = 0;
                // With the loop's own increment this lands on the first byte after the start code,
                // where the gathering above begins.
                i += 3;
            } else if (header) {
                // The first start code after the sequence header tells MPEG-2 (its extension) from
                // MPEG-1 (anything else).
                if (awaiting_extension && !extension_checked) {
                    facts->mpeg2 = code == kExtensionStart;
                    extension_checked = true;
                }
                // Pictures ahead of the first sequence header are not counted, since this branch
                // is reached only once the header has been read.
                if (code == kPictureStart) {
                    ++facts->pictures;
                }
            }
        }
        // Keep the tail whose start code may end in the next block; bytes of a header being read
        // were taken already.
        carried = in_sequence ? 0 : std::min<size_t>(3, end);
        std::memmove(block.data(), block.data() + end - carried, carried);
    }
    // fread answers 0 both at the end of the file and on a failure, so the two are told apart
    // here, before the counts are believed.
    if (std::ferror(file.get())) {
        *why = FormatText("cannot read the video %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    if (!header) {
        *why = FormatText("the video %s holds no MPEG video sequence header", path.c_str());
        return false;
    }
    // This waits until the scan is over because mpeg2, which decides the sizes allowed, is known
    // only from the start code after the header.
    if (!SizeFits(*facts)) {
        *why = FormatText("the video %s is %d x %d at %s frames a second; a DVD takes %s", path.c_str(), facts->width,
                          facts->height, facts->pal ? "25" : "29.97",
                          facts->pal ? (facts->mpeg2 ? "720, 704 or 352 x 576, or 352 x 288 at 25"
                                                     : "MPEG-1 at 352 x 288 only at 25")
                                     : (facts->mpeg2 ? "720, 704 or 352 x 480, or 352 x 240 at 29.97"
                                                     : "MPEG-1 at 352 x 240 only at 29.97"));
        return false;
    }
    if (facts->pictures == 0) {
        *why = FormatText("the video %s holds no picture", path.c_str());
        return false;
    }
    return true;
}

bool CheckSoundHasSamples(const std::string& path, std::string* why) {
    File file = OpenRegular(path, "sound", why);
    if (!file) {
        return false;
    }
    uint8_t head[12] = {};
    const size_t got = std::fread(head, 1, sizeof head, file.get());
    if (got == 0) {
        *why = std::ferror(file.get()) ? FormatText("cannot read the sound %s: %s", path.c_str(), std::strerror(errno))
                                       : FormatText("the sound %s is empty", path.c_str());
        return false;
    }
    // Only a RIFF/WAVE file is looked into. Anything else, even a file shorter than these 12
    // bytes, passes as long as it holds at least one byte.
    if (got < sizeof head || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        return true;
    }
    // A WAVE file: its data chunk must hold samples.
    for (;;) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, sizeof chunk, file.get()) < sizeof chunk) {
            *why = FormatText("the sound %s holds no sound: it has no data chunk", path.c_str());
            return false;
        }
        const uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            uint8_t sample[4];
            // The size field alone is not enough: a file cut off right after the chunk's header
            // promises samples but yields no byte, and is refused too.
            if (size == 0 || std::fread(sample, 1, sizeof sample, file.get()) == 0) {
                *why = FormatText("the sound %s holds no sound: its data chunk is empty", path.c_str());
                return false;
            }
            return true;
        }
        // RIFF chunks are padded to an even length, so a 17-byte chunk is skipped by 18. Seeking
        // beyond the end of a file succeeds; the short read of the next chunk header then ends the
        // search.
        if (std::fseek(file.get(), long(size + (size & 1)), SEEK_CUR) != 0) {
            *why = FormatText("cannot read the sound %s: %s", path.c_str(), std::strerror(errno));
            return false;
        }
    }
}

}  // namespace fw
