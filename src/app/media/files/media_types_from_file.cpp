// The media types of a file's streams, built from its MediaFile: the graph code describes clip files
// with them. Installed into the shared media-type helpers when the program starts.

#include <cstring>

#include "app/media/files/media_file.h"
#include "app/media/providers/dio_media_file.h"
#include "common/graph/media_type_util.h"
#include "platform/multimedia/avi_splitter.h"

namespace fw {
namespace {

// Tests MPEG-2, then MPEG-1, and describes everything else by a plain VIDEOINFOHEADER. The format
// comes from frame 0, so a file that can't give a format for it, or has no positive rate, gets no
// type.
bool VideoTypeFromFile(CMediaType& mt, const std::string& path) {
    RefPtr<MediaFile> file = MediaFile::OpenCached(path, kVideoStream, 0);
    if (!file)
        return false;
    const BITMAPINFO* format = file->GetFrameFormat(0);
    const double rate = file->GetRate();
    if (format == nullptr || rate <= 0)
        return false;
    // Frame time in 100 ns units, cut to a whole number: 25 frames a second give 400000, 30 give
    // 333333. The check above keeps a zero rate out of the division.
    const REFERENCE_TIME frame_time = static_cast<REFERENCE_TIME>(10000000 / rate);
    const BITMAPINFOHEADER& header = format->bmiHeader;
    if (file->IsDiskIOMpeg2Video())
        return MediaTypeUtil::SetMpeg2Video(mt, header, frame_time, file->GetFieldOrder());
    if (file->IsDiskIOMpeg1Video())
        return MediaTypeUtil::SetMpeg1Video(mt, header, frame_time);
    if (!MediaTypeUtil::SetVideoInfoType(mt, &header, frame_time))
        return false;
    // Only the picture's own values stay: rectangles and bit rates are cleared, the frame time kept.
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(mt.Format());
    // MediaManagerClient compares such format blocks byte for byte, so a leftover value in one of
    // these fields would make two types of the same picture differ.
    info->rcSource = RECT{};
    info->rcTarget = RECT{};
    info->dwBitRate = 0;
    info->dwBitErrorRate = 0;
    info->AvgTimePerFrame = frame_time;
    info->bmiHeader.biSizeImage = 0;
    info->bmiHeader.biClrUsed = 0;
    info->bmiHeader.biClrImportant = 0;
    return true;
}

// Goes from the special to the general: MPEG audio, then streams whose reader holds a full media
// type, then WAV files, PCM, and last any other wave format copied as it stands.
bool AudioTypeFromFile(CMediaType& mt, const std::string& path) {
    RefPtr<MediaFile> file = MediaFile::OpenCached(path, kAudioStream, 0);
    if (!file)
        return false;
    const WAVEFORMATEX* wave = file->GetWaveFormatEx();
    if (wave == nullptr)
        return false;
    if (file->IsDiskIOMpeg2Audio())
        return MediaTypeUtil::SetMpeg2Audio(mt, *wave);
    if (file->IsDiskIOMpeg1Audio())
        return MediaTypeUtil::SetMpeg1Audio(mt, *wave);
    // The type is copied from the reader itself, which only a DIOMediaFile offers here; another
    // class of file falls through to the wave format below.
    auto* dio = dynamic_cast<DIOMediaFile*>(file.Get());
    if (dio != nullptr && (file->IsDiskIOAc3() || file->IsDiskIOLpcm() || file->IsDiskIOMp3())) {
        const CMediaType* own = dio->GetMediaType();
        if (own == nullptr)
            return false;
        mt = *own;
        return true;
    }
    // A WAV file's sound is described as its parser delivers it.
    if (MediaFile::IsWavExtension(path)) {
        // Only a PCM result is used. If the parser would deliver something else, the stored format
        // is described by the general code below.
        const WAVEFORMATEX delivered = WaveParserFormat(*wave);
        if (delivered.wFormatTag == WAVE_FORMAT_PCM)
            return MediaTypeUtil::SetPcmAudio(mt, delivered.nSamplesPerSec, delivered.wBitsPerSample,
                                              delivered.nChannels, WAVE_FORMAT_PCM);
    }
    if (wave->wFormatTag == WAVE_FORMAT_PCM)
        return MediaTypeUtil::SetPcmAudio(mt, wave->nSamplesPerSec, wave->wBitsPerSample, wave->nChannels,
                                          WAVE_FORMAT_PCM);
    // Formats that state no sample size are refused, and so is 4-bit mono; 4-bit stereo goes on.
    if (wave->wBitsPerSample == 0 || (wave->wBitsPerSample == 4 && wave->nChannels == 1))
        return false;
    mt.InitMediaType();
    mt.ResetFormatBuffer();
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_WAVE);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    // The block is the 18-byte WAVEFORMATEX plus the extra bytes it announces: a cbSize of 32
    // copies 50 bytes.
    if (!mt.SetFormat(reinterpret_cast<const BYTE*>(wave), 18 + wave->cbSize))
        return false;
    mt.SetSampleSize(static_cast<ULONG>(GetBlockAlign(*wave)));
    return true;
}

// Its constructor hands both builders to the shared helpers, so merely creating the object below
// connects them.
struct Installer {
    Installer() { MediaTypeUtil::SetFileTypeBuilders(VideoTypeFromFile, AudioTypeFromFile); }
};
// Constructed during static initialisation; a builder asked for by another file's static
// constructor may come before it, as the order between files is not fixed.
const Installer kInstaller;

}  // namespace
}  // namespace fw
