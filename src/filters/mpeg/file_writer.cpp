/*
 * Stores pushed stream data in one file or two, and wraps PCM in a WAVE header.
 * CreateInternalFileWriter copies the settings record, opens the files that its mode asks for and
 * hands back the sink. Push then picks the main or the audio file by the type of the data and
 * gives the buffer back to the owner. End closes the files, which is when the WAVE sizes are known
 * and written, and it also reports a write that failed earlier. SetOwner, Push and End work under
 * one lock.
 */
#include "filters/mpeg/file_writer.h"

#include <cstring>
#include <mutex>
#include <new>

#include "common/codec/buffered_file.h"
#include "platform/object/com_ptr.h"

namespace fw::mpeg {
namespace {

constexpr uint32_t kOpenFlags = BufferedFile::kUnbuffered | BufferedFile::kCreate | BufferedFile::kReadWrite;
constexpr uint16_t kPcmTag = 1;
constexpr uint32_t kWaveHeaderBytes = 44;

void PutLe32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
void PutLe16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

// One output file: the stream's bytes as they come, or PCM in a WAVE file whose sizes are written
// when it closes.
class OutputFile {
public:
    bool Open(const std::string& name, const WAVEFORMATEX* wave) {
        _name = name;
        if (_file.Open(name, kOpenFlags) == 0) return false;
        if (wave != nullptr) {
            _wave = *wave;
            _is_wave = true;
            // A header with a data length of zero holds the first 44 bytes, so that Close only has
            // to overwrite it in place.
            uint8_t header[kWaveHeaderBytes]{};
            MakeWaveHeader(header, 0);
            return Write(header, sizeof(header));
        }
        return true;
    }
    // An empty write succeeds even with a null pointer. A short write is a failure and is not
    // counted in _bytes.
    bool Write(const uint8_t* data, uint32_t count) {
        if (count == 0) return true;
        if (data == nullptr || _file.Write(data, count) != count) return false;
        _bytes += count;
        return true;
    }
    // The last result: false when data could not all reach the file.
    bool Close() {
        if (!_file.IsOpen()) return true;
        bool ok = true;
        // Open sent the first header through Write, so _bytes includes it: 1044 bytes mean 1000 of
        // data. The rewrite goes straight to _file and leaves the count alone.
        if (_is_wave) {
            uint8_t header[kWaveHeaderBytes];
            MakeWaveHeader(header, uint32_t(_bytes - kWaveHeaderBytes));
            ok = _file.Seek(0, 0) == 0 && _file.Write(header, sizeof(header)) == sizeof(header);
            _file.Seek(0, 2);
        }
        // A failed flush spoils the result only while unwritten data remains; otherwise the
        // earlier result is kept.
        ok = SUCCEEDED(_file.Flush(0)) || _file.DirtyLength() == 0 ? ok : false;
        return _file.FinalClose(_name) != 0 && ok;
    }

private:
    // The RIFF size leaves out its own first 8 bytes, so 1000 bytes of data give 1036 at offset 4
    // and 1000 at offset 40.
    void MakeWaveHeader(uint8_t* h, uint32_t data_bytes) const {
        std::memcpy(h, "RIFF", 4);
        PutLe32(h + 4, 36 + data_bytes);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        PutLe32(h + 16, 16);
        PutLe16(h + 20, kPcmTag);
        PutLe16(h + 22, _wave.nChannels);
        PutLe32(h + 24, _wave.nSamplesPerSec);
        PutLe32(h + 28, _wave.nSamplesPerSec * _wave.nBlockAlign);
        PutLe16(h + 32, _wave.nBlockAlign);
        PutLe16(h + 34, _wave.wBitsPerSample);
        std::memcpy(h + 36, "data", 4);
        PutLe32(h + 40, data_bytes);
    }

    BufferedFile _file;
    std::string _name;
    WAVEFORMATEX _wave{};
    bool _is_wave = false;
    uint64_t _bytes = 0;
};

class CInternalFileWriter final : public ComObject<tlvnMPEG::IPushStream> {
public:
    HRESULT Open(const std::string& file, const tlvnSplicer::SpliceParamBlock& block);

    HRESULT SetOwner(tlvnMPEG::IBufferSink* owner) override {
        std::lock_guard<std::mutex> guard(_lock);
        _owner = owner;
        return S_OK;
    }
    HRESULT Push(const uint8_t* data, const tlvnMPEG::PushDescriptor* info) override;
    HRESULT End() override;

private:
    std::mutex _lock;
    ComPtr<tlvnMPEG::IBufferSink> _owner;
    std::unique_ptr<OutputFile> _main, _audio;  // _audio: the second file, or the audio-only file
    tlvnSplicer::SpliceParamBlock _block{};
    bool _failed = false;
};

HRESULT CInternalFileWriter::Open(const std::string& file, const tlvnSplicer::SpliceParamBlock& block) {
    _block = block;
    const int32_t mode = block.mode;
    const WAVEFORMATEX& wave = block.audio;
    const bool pcm = wave.wFormatTag == kPcmTag;
    _main = std::make_unique<OutputFile>();
    switch (mode) {
        case tlvnSplicer::kModeVideo:
        case tlvnSplicer::kModeProgram:
            return _main->Open(file, nullptr) ? S_OK : E_FAIL;
        case tlvnSplicer::kModePcm:
            return _main->Open(file, &wave) ? S_OK : E_FAIL;
        // Without a main file, video and multiplexed pushes find no target and fail.
        case tlvnSplicer::kModeAudio:
            _main.reset();
            _audio = std::make_unique<OutputFile>();
            return _audio->Open(file, pcm ? &wave : nullptr) ? S_OK : E_FAIL;
        case tlvnSplicer::kModeVideoAndAudio: {
            std::string video = file, audio;
            // "a.m2v;b.mp2" gives both names outright; a name without ';' has its audio name
            // derived from it.
            const size_t separator = file.find(';');
            if (separator != std::string::npos) {
                video = file.substr(0, separator);
                audio = file.substr(separator + 1);
            } else {
                audio = CompanionAudioName(file, wave.wFormatTag);
            }
            if (!_main->Open(video, nullptr)) return E_FAIL;
            // With no audio, or no name for it, the video file is opened alone.
            if (block.audio_present != 0 && !audio.empty()) {
                _audio = std::make_unique<OutputFile>();
                if (!_audio->Open(audio, pcm ? &wave : nullptr)) return E_FAIL;
            }
            return S_OK;
        }
        default:
            return E_INVALIDARG;
    }
}

HRESULT CInternalFileWriter::Push(const uint8_t* data, const tlvnMPEG::PushDescriptor* info) {
    std::lock_guard<std::mutex> guard(_lock);
    HRESULT hr = E_FAIL;
    if (info != nullptr) {
        OutputFile* target = nullptr;
        switch (info->type) {
            case tlvnMPEG::kPushVideo: target = _block.mode == tlvnSplicer::kModeAudio ? nullptr : _main.get(); break;
            case tlvnMPEG::kPushPcm:
            case tlvnMPEG::kPushAudio: target = _audio ? _audio.get() : (_block.mode == tlvnSplicer::kModePcm ? _main.get() : nullptr); break;
            case tlvnMPEG::kPushMultiplexed: target = _main.get(); break;
            default: break;
        }
        if (target != nullptr) {
            hr = target->Write(data, info->length) ? S_OK : E_FAIL;
            // The failure is kept, so that End reports it even when the caller passed over this
            // result.
            if (FAILED(hr)) _failed = true;
        }
    }
    // The owner's buffer goes back whatever became of it.
    if (_owner) _owner->BufferConsumed(data);
    return hr;
}

HRESULT CInternalFileWriter::End() {
    std::lock_guard<std::mutex> guard(_lock);
    // Close stands before "&& ok" so that each file is closed even after an earlier failure.
    bool ok = !_failed;
    if (_main) ok = _main->Close() && ok;
    if (_audio) ok = _audio->Close() && ok;
    _main.reset();
    _audio.reset();
    _owner.Reset();
    return ok ? S_OK : E_FAIL;
}

}  // namespace

std::string CompanionAudioName(const std::string& video, uint16_t format_tag) {
    // This needs a dot before a three-letter extension and at least six characters: "ab.mpg" with
    // tag 80 gives "ab.MPA", while "a.mpg" gives an empty name.
    if (video.size() <= 5 || video[video.size() - 4] != '.') return {};
    const char* extension = format_tag == 1 ? "WAV" : format_tag == 80 ? "MPA" : format_tag == 146 ? "AC3" : "AUD";
    return video.substr(0, video.size() - 3) + extension;
}

HRESULT CreateInternalFileWriter(const char* file, const tlvnSplicer::SpliceParamBlock* block,
                                 tlvnMPEG::IPushStream** writer) {
    if (writer == nullptr) return E_POINTER;
    *writer = nullptr;
    if (block == nullptr || file == nullptr) return E_INVALIDARG;
    auto* made = new (std::nothrow) CInternalFileWriter();
    if (made == nullptr) return E_FAIL;
    made->AddRef();
    tlvnSplicer::SpliceParamBlock copy{};
    // The record's own size bounds the copy, between 4 bytes and what this structure holds. Fields
    // beyond a shorter record stay zero instead of being read from past its end.
    std::memcpy(static_cast<void*>(&copy), block, std::min<size_t>(sizeof(copy), std::max<size_t>(block->size, 4)));
    if (FAILED(made->Open(file, copy))) {
        // In the mode with two files the first may be open already when the second fails, so End
        // closes what there is.
        made->End();
        made->Release();
        return E_NOINTERFACE;
    }
    *writer = made;
    return S_OK;
}

}  // namespace fw::mpeg
