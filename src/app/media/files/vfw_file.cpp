/*
 * Serves one stream of an AVI file as pictures, compressed frames or sound bytes. Open gets the
 * file, then the stream, then the stream's info, and marks the object open last; GetFrame gives
 * nothing before that. Callers number samples from 0, and the stream's start sample is added on
 * the way into the library. Formats, buffers, the getter and the decoder are made when first
 * needed, kept between calls and dropped by Close. The frame methods nest: GetFrame may call
 * GetCompressedFrame, which calls GetFrameFormat and Read.
 */
#include "app/media/files/vfw_file.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "common/bitmap/dib_decoder.h"
#include "common/bitmap/dib_scale.h"
#include "platform/object/trace.h"

namespace fw {

IMPLEMENT_DYNCREATE(VfwFile, MediaFile)

namespace {

// The size of a WAVEFORMATEX with its cbSize field; a plain PCM format block may stop after 16
// bytes.
constexpr size_t kMinWaveFormat = 18;

// All calls into the AVI file library, by any file, run under this lock.
CriticalSection& AviLock() {
    // The same thread enters this lock again when one method calls another, as GetCompressedFrame
    // does with Read, so it must stay a lock that allows re-entry.
    static CriticalSection lock;
    return lock;
}

BITMAPINFO* InfoOf(std::vector<BYTE>& block) { return reinterpret_cast<BITMAPINFO*>(block.data()); }

// Scales `source` onto the whole of `target`.
void ScaleInto(Dib* target, const Dib* source) { DibScale(target, source, 6, nullptr, true); }

}  // namespace

VfwFile::VfwFile() : MediaFile() { Construct("", 0, 0); }

// Construct is called from this body and not from the base constructor, so virtual calls made
// during it reach VfwFile's overrides.
VfwFile::VfwFile(const std::string& path, int kind, int stream_index) : MediaFile() {
    Construct(path, kind, stream_index);
}

// Copies only what names the stream; the library handles, caches and decoder of `other` are not
// shared.
VfwFile::VfwFile(const VfwFile& other) : MediaFile() {
    Construct(other.GetPath(), other.GetKind(), other.GetStreamIndex());
}

// Named with its class because the base destructor can no longer reach this override.
VfwFile::~VfwFile() { VfwFile::Close(); }

VfwFile* VfwFile::Clone() const { return new VfwFile(GetPath(), GetKind(), GetStreamIndex()); }

// Frames or samples per second as a fraction: 30000 over 1001 gives about 29.97. A scale of 0, as
// before any stream is read, gives 0.
double VfwFile::GetRate() {
    return _info.dwScale == 0 ? 0.0 : double(_info.dwRate) / double(_info.dwScale);
}

bool VfwFile::Open(const std::string& path, int kind, int stream_index) {
    std::lock_guard guard(AviLock());
    Close();
    // Must precede GetWaveFormatEx below, which asks GetKind() and returns null for anything but
    // an audio stream.
    MediaFile::Open(path, kind, stream_index);
    if (path.empty())
        return false;
    if (FAILED(AVIFileOpen(&_file, path.c_str(), OF_SHARE_DENY_WRITE, nullptr)))
        return false;
    if (kind != kVideoStream && kind != kAudioStream)
        return false;
    const DWORD type = kind == kVideoStream ? streamtypeVIDEO : streamtypeAUDIO;
    // The index counts among streams of this type only: audio index 1 is the second audio stream,
    // wherever it lies in the file.
    if (FAILED(AVIFileGetStream(_file, &_stream, type, stream_index)))
        return false;
    _info = AVISTREAMINFO{};
    if (FAILED(AVIStreamInfo(_stream, &_info, sizeof(_info)))) {
        TracePrintf("VfwFile: can't get stream info %s\n", path.c_str());
        return false;
    }
    // Sound with no sample size, or 4-bit mono, is refused. The file and stream stay held after
    // such a return until the next Close, which Open also runs first.
    if (kind == kAudioStream) {
        const WAVEFORMATEX* format = GetWaveFormatEx();
        if (format == nullptr || format->wBitsPerSample == 0 ||
            (format->wBitsPerSample == 4 && format->nChannels == 1))
            return false;
    }
    CreateProvider(path, kind, stream_index);
    SetOpen(true);
    return true;
}

// Releases in the reverse order of opening, since the getter works on the stream and the stream on
// the file. Each pointer is nulled, so closing twice releases nothing twice.
void VfwFile::Close() {
    if (_getter != nullptr)
        AVIStreamGetFrameClose(_getter);
    _getter = nullptr;
    if (_stream != nullptr)
        AVIStreamRelease(_stream);
    _stream = nullptr;
    if (_file != nullptr)
        AVIFileRelease(_file);
    _file = nullptr;
    _wave_format.clear();
    _format_buffer.clear();
    _sample_buffer.clear();
    _format_index = 0;
    // The decoder was opened for this stream's FourCC; the next stream needs its own.
    _decoder.reset();
    SetOpen(false);
}

// The result points into _wave_format, read once and good until Close. The first library call
// passes no buffer and only learns the size.
const WAVEFORMATEX* VfwFile::GetWaveFormatEx() {
    if (GetKind() != kAudioStream)
        return nullptr;
    if (!_wave_format.empty())
        return reinterpret_cast<const WAVEFORMATEX*>(_wave_format.data());
    std::lock_guard guard(AviLock());
    LONG size = 0;
    if (_stream == nullptr || FAILED(AVIStreamReadFormat(_stream, GetStartSample(), nullptr, &size)) || size <= 0) {
        TracePrintf("VfwFile::GetWaveFormatEx() couldn't get size of WAVEFORMATEX?\n");
        return nullptr;
    }
    std::vector<BYTE> format(static_cast<size_t>(size));
    if (FAILED(AVIStreamReadFormat(_stream, GetStartSample(), format.data(), &size))) {
        TracePrintf("VfwFile::GetWaveFormatEx() couldn't read WAVEFORMATEX?\n");
        return nullptr;
    }
    // A 16-byte block is padded to 18 with zeros, so cbSize can be read and is 0.
    _wave_format.assign(std::max(format.size(), kMinWaveFormat), 0);
    std::memcpy(_wave_format.data(), format.data(), format.size());
    // The extra bytes said to follow never run past the block.
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(_wave_format.data());
    // A 50-byte block leaves 32 bytes after the header, so a cbSize of 40 becomes 32.
    wave->cbSize = static_cast<WORD>(std::min<size_t>(wave->cbSize, _wave_format.size() - kMinWaveFormat));
    return wave;
}

// Keeps the format of the last index asked for, so repeated calls for one frame read it once;
// another index overwrites the block behind the earlier pointer.
const BITMAPINFO* VfwFile::GetFrameFormat(int index) {
    std::lock_guard guard(AviLock());
    if (index != _format_index || _format_buffer.empty()) {
        LONG size = 0;
        if (_stream == nullptr || FAILED(AVIStreamReadFormat(_stream, GetStartSample() + index, nullptr, &size)) ||
            size < LONG(sizeof(BITMAPINFOHEADER))) {
            TracePrintf("VfwFile::AVIStreamReadFormat failed\n");
            return nullptr;
        }
        // Adds zeroed room for 256 four-byte palette entries, so a reader of a full palette stays
        // inside the block.
        _format_buffer.assign(size_t(size) + 256 * 4, 0);
        if (FAILED(AVIStreamReadFormat(_stream, GetStartSample() + index, _format_buffer.data(), &size))) {
            TracePrintf("VfwFile::AVIStreamReadFormat failed\n");
            // An empty buffer marks the cache as unfilled; a half-read format would otherwise be
            // served next time.
            _format_buffer.clear();
            return nullptr;
        }
        _format_index = index;
    }
    return InfoOf(_format_buffer);
}

// Returns samples, unlike ReadSource, which returns bytes. A failure gives 0, the same as reading
// nothing.
int VfwFile::Read(int start, int count, void* buffer, int bytes) {
    std::lock_guard guard(AviLock());
    LONG samples = 0;
    if (_stream == nullptr ||
        FAILED(AVIStreamRead(_stream, GetStartSample() + start, count, buffer, bytes, nullptr, &samples))) {
        TracePrintf("VfwFile::Read failed, pos: %d, count: %d\n", start, count);
        return 0;
    }
    return samples;
}

unsigned VfwFile::ReadSource(unsigned byte_offset, void* buffer, unsigned bytes) {
    const WAVEFORMATEX* format = GetWaveFormatEx();
    if (format == nullptr)
        return 0;
    // The library addresses sound by sample, so both the offset and the length are converted.
    const int position = static_cast<int>(BytesToSamples(*format, byte_offset));
    const int count = static_cast<int>(BytesToSamples(*format, bytes));
    if (_stream == nullptr) {
        TracePrintf("VfwFile::ReadSource _pstream is NULL\n");
        return 0;
    }
    std::lock_guard guard(AviLock());
    LONG read = 0;
    if (FAILED(AVIStreamRead(_stream, GetStartSample() + position, count, buffer, LONG(bytes), &read, nullptr))) {
        TracePrintf("VfwFile::Read failed, pos: %d, count: %d\n", position, count);
        return 0;
    }
    return static_cast<unsigned>(read);
}

// `out` stays null on failure and for a frame of no bytes. The size is asked for first, with no
// buffer.
void VfwFile::GetCompressedFrame(RefPtr<Dib>& out, int index) {
    std::lock_guard guard(AviLock());
    out = nullptr;
    const BITMAPINFO* format = GetFrameFormat(index);
    LONG size = 0;
    if (format == nullptr || _stream == nullptr ||
        FAILED(AVIStreamRead(_stream, GetStartSample() + index, 1, nullptr, 0, &size, nullptr)) || size <= 0) {
        TracePrintf("VfwFile::AVIStreamSampleSize failed\n");
        return;
    }
    if (_sample_buffer.size() < size_t(size))
        _sample_buffer.resize(size_t(size));
    if (Read(index, 1, _sample_buffer.data(), size) <= 0)
        return;
    auto* info = InfoOf(_format_buffer);
    // Written into the cached format itself, so the header matches this frame's byte count.
    info->bmiHeader.biSizeImage = DWORD(size);
    out = new Dib(info, _sample_buffer.data());
}

void VfwFile::GetFrame(RefPtr<Dib>& out, unsigned index, const BITMAPINFOHEADER* wanted, void* bits) {
    std::lock_guard guard(AviLock());
    out = nullptr;
    if (!IsOpen())
        return;
    const int field_mode = GetFieldMode();
    BITMAPINFO* wanted_info = reinterpret_cast<BITMAPINFO*>(const_cast<BITMAPINFOHEADER*>(wanted));
    if (IsDvFourcc(GetFourCC())) {
        RefPtr<Dib> raw;
        GetCompressedFrame(raw, static_cast<int>(index));
        if (!raw)
            return;
        // The picture goes into the caller's memory when both header and bits are given, else into
        // a new 24-bit one. A negative biHeight only means top-down rows, hence the absolute
        // value.
        RefPtr<Dib> target;
        if (wanted != nullptr && bits != nullptr)
            target = new Dib(wanted_info, static_cast<BYTE*>(bits));
        else if (wanted != nullptr)
            target = new Dib(wanted->biWidth, std::abs(wanted->biHeight), 24);
        else
            target = new Dib(raw->Width(), raw->Height(), 24);
        // Opened with the first DV frame and kept until Close.
        if (!_decoder) {
            _decoder = std::make_unique<DibDecoder>();
            _decoder->Open(GetFourCC(), 2);
        }
        if (!_decoder->Decompress(target.Get(), raw.Get()))
            return;
        target->SetUserValue(field_mode);
        out = target;
        return;
    }

    const RECT r = GetRect();
    const int w = wanted != nullptr ? wanted->biWidth : r.right - r.left;
    const int h = wanted != nullptr ? std::abs(wanted->biHeight) : r.bottom - r.top;
    // The getter was opened for one picture size, so another size needs a new one.
    if (_getter != nullptr && (w != _getter_width || h != _getter_height)) {
        AVIStreamGetFrameClose(_getter);
        _getter = nullptr;
    }
    if (_getter == nullptr) {
        // If the library refuses the wanted format, its default is taken and any difference in
        // size is made up by scaling below.
        _getter = AVIStreamGetFrameOpen(_stream, wanted);
        if (_getter == nullptr)
            _getter = AVIStreamGetFrameOpen(_stream, nullptr);
        if (_getter == nullptr) {
            TracePrintf("VfwFile::AVIStreamGetFrameOpen failed\n");
            return;
        }
        ++_getter_opens;
        // The size asked for, not the one delivered: a getter that fell back to its default is
        // then kept instead of being reopened for every frame.
        _getter_width = w;
        _getter_height = h;
    }
    const void* packed = AVIStreamGetFrame(_getter, GetStartSample() + static_cast<LONG>(index));
    if (packed == nullptr) {
        TracePrintf("VfwFile::GetFrame failed\n");
        return;
    }
    // The getter returns one block, header first; the pixels are taken from biSize bytes in.
    auto* info = reinterpret_cast<BITMAPINFO*>(const_cast<void*>(packed));
    RefPtr<Dib> dib = new Dib(info, reinterpret_cast<BYTE*>(info) + info->bmiHeader.biSize);
    const bool same_size = dib->Width() == w && dib->Height() == h;
    if (wanted != nullptr && bits != nullptr) {
        RefPtr<Dib> target = new Dib(wanted_info, static_cast<BYTE*>(bits));
        if (same_size)
            target->Copy(dib.Get());
        else
            ScaleInto(target.Get(), dib.Get());
        target->SetUserValue(field_mode);
        out = target;
        return;
    }
    // With no caller memory, a frame of the right size is returned over the getter's own block;
    // only a scaled one has its own pixels.
    if (!same_size) {
        RefPtr<Dib> scaled = new Dib(w, h, 24);
        ScaleInto(scaled.Get(), dib.Get());
        dib = scaled;
    }
    dib->SetUserValue(field_mode);
    out = dib;
}

bool VfwFile::Draw(CDC* dc, const RECT& r, int position) {
    // Drawn through a section stretched into the rectangle, de-interlaced when a tall frame is
    // shown at another height.
    RefPtr<Dib> frame;
    MediaFile::GetFrameAt(frame, position, nullptr, nullptr);
    if (!frame)
        return false;
    if (r.bottom - r.top != frame->Height() && frame->Height() > 240) {
        // Deinterlace changes the picture, so it works on a clone; without one the frame is drawn
        // as it is. A 480-line frame drawn 300 high comes here, a 240-line one never does.
        RefPtr<Dib> own = frame->Clone();
        if (own) {
            own->Deinterlace(0);
            frame = own;
        }
    }
    return DrawStretched(dc, r, frame.Get());
}

}  // namespace fw
