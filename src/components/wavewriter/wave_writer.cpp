/*
 * Writes one audio stream into a RIFF WAVE file. SetFileName stores the path, OnStartStreaming
 * creates the file with a header whose sizes are zero, DoRenderSample appends sample bytes and
 * counts them, and CloseFile goes back to fill in the sizes. End of stream, stop and destruction
 * all lead to CloseFile; the first one finishes the file and the later ones find none open.
 * _file_lock guards the path, the open file and its counters. CloseFile takes that lock itself, so
 * it must not be called with the lock held.
 */
#include "components/wavewriter/wave_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/object/class_factory.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"

namespace fw::wavewriter {

namespace {

// What a RIFF size field can hold; a longer stream is cut off there.
constexpr uint64_t kMaxRiffBytes = 0xFFFFFFF0ull;

// Least significant byte first, as RIFF wants on any machine: 1038 (0x40E) goes out as 0E 04 00
// 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

class WaveWriter final : public CBaseRenderer, public IFileSinkFilter {
public:
    WaveWriter(IUnknown* outer, HRESULT* hr) : CBaseRenderer(CLSID_WaveWriter, kFilterName, outer, hr) {}
    ~WaveWriter() override { CloseFile(); }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IFileSinkFilter::kIid) return GetInterface(static_cast<IFileSinkFilter*>(this), object);
        return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
    }

    // ---- IFileSinkFilter ------------------------------------------------------------------------------
    HRESULT SetFileName(LPCOLESTR file, const AM_MEDIA_TYPE*) override {
        if (!file || !*file) return E_POINTER;
        std::lock_guard<std::mutex> lock(_file_lock);
        // The path is fixed while a file is open, because the error traces name the file by it.
        if (_file) return E_UNEXPECTED;
        _path = Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(file)));
        return S_OK;
    }
    // The caller gets its own copy of the path, made with CoTaskMemAlloc, and frees it with
    // CoTaskMemFree. With no path set, the result is null and E_FAIL.
    HRESULT GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) override {
        if (!file) return E_POINTER;
        std::lock_guard<std::mutex> lock(_file_lock);
        if (_path.empty()) {
            *file = nullptr;
            return E_FAIL;
        }
        const std::u16string wide = Utf8ToUtf16(_path);
        auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(char16_t)));
        if (!copy) return E_OUTOFMEMORY;
        std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
        *file = copy;
        if (mt) std::memset(mt, 0, sizeof(*mt));
        return S_OK;
    }

    // ---- The renderer ---------------------------------------------------------------------------------
    HRESULT CheckMediaType(const CMediaType* mt) override {
        // WriteHeader reads the tag from the first two format bytes and cuts PCM down to 16, so a
        // shorter format block must not get past this point.
        if (!mt || mt->majortype != MEDIATYPE_Audio || mt->formattype != FORMAT_WaveFormatEx ||
            mt->cbFormat < 16 || !mt->pbFormat) {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        return S_OK;
    }

    HRESULT OnStartStreaming() override {
        std::lock_guard<std::mutex> lock(_file_lock);
        // With a file already open, writing goes on behind the bytes it has: no second header, and
        // the counters stay.
        if (_file) return S_OK;
        if (_path.empty()) return E_FAIL;
        // The path outlives CloseFile, so another start without a new name empties and rewrites
        // the same file.
        _file = std::fopen(_path.c_str(), "wb");
        if (!_file) {
            TracePrintf("WaveWriter - can't create %s\n", _path.c_str());
            return E_FAIL;
        }
        _data_bytes = 0;
        _failed = false;
        return WriteHeader() ? S_OK : E_FAIL;
    }

    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data))) return E_POINTER;
        const long length = sample->GetActualDataLength();
        std::lock_guard<std::mutex> lock(_file_lock);
        // After one failed write, each later sample ends here, so the abort event from this method
        // is sent once and no sound lands behind a gap.
        if (!_file || _failed) return E_FAIL;
        if (length <= 0) return S_OK;
        // Header and data together stay within kMaxRiffBytes, which also keeps both size fields
        // within 32 bits. With a 44-byte header there is room for 4294967236 data bytes. Once that
        // is used up, count is 0, fwrite returns 0, and further sound is dropped while the stream
        // goes on with S_OK.
        const uint64_t room = kMaxRiffBytes - _header_bytes - _data_bytes;
        const size_t count = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(length), room));
        if (std::fwrite(data, 1, count, _file) != count) {
            TracePrintf("WaveWriter - can't write %s\n", _path.c_str());
            _failed = true;
            NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
            return E_FAIL;
        }
        _data_bytes += count;
        return S_OK;
    }

    HRESULT EndOfStream() override {
        // The buffered bytes and the sizes reach the disk only now: a file that could not be
        // finished ends the graph with an error, never with its completion.
        if (!CloseFile()) NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        return CBaseRenderer::EndOfStream();
    }

    HRESULT OnStopStreaming() override {
        CloseFile();
        return S_OK;
    }

private:
    // RIFF header, the connected stream's format chunk and the data chunk's head; sizes patched last.
    bool WriteHeader() {
        const CMediaType& mt = m_pInputPin->CurrentMediaType();
        std::vector<uint8_t> format(mt.pbFormat, mt.pbFormat + mt.cbFormat);
        // Bytes 16 and 17 hold the count of extra format bytes. Whatever the media type carries
        // beyond 18 plus that count is cut off; a block shorter than the count claims is kept as
        // it is.
        if (format.size() >= 18) {
            const uint16_t extra = static_cast<uint16_t>(format[16] | (format[17] << 8));
            format.resize(std::min<size_t>(format.size(), 18u + extra));
        }
        _format_tag = static_cast<uint16_t>(format[0] | (format[1] << 8));
        // Plain PCM has the classic 16-byte format chunk.
        if (_format_tag == WAVE_FORMAT_PCM) {
            format.resize(16);
        }
        std::vector<uint8_t> head;
        PutTag(head, "RIFF");
        Put32(head, 0);
        PutTag(head, "WAVE");
        PutTag(head, "fmt ");
        Put32(head, static_cast<uint32_t>(format.size()));
        head.insert(head.end(), format.begin(), format.end());
        // RIFF chunks start at even offsets, so an odd format chunk gets a pad byte that its own
        // size field does not count.
        if (format.size() % 2) head.push_back(0);
        PutTag(head, "data");
        Put32(head, 0);
        // CloseFile finds the data size field through this value. PCM gives 12 + 8 + 16 + 8 = 44,
        // so the field is at byte 40; a format chunk of 50 bytes gives 78 and byte 74.
        _header_bytes = head.size();
        return std::fwrite(head.data(), 1, head.size(), _file) == head.size();
    }

    // False when the file could not be written whole; true also when none is open.
    bool CloseFile() {
        std::lock_guard<std::mutex> lock(_file_lock);
        if (!_file) return true;
        std::vector<uint8_t> size;
        // The pad byte must be written before the seeks below, while the file position is still at
        // the end of the data.
        if (_data_bytes % 2) std::fputc(0, _file);
        // The RIFF size leaves out its own tag and size field, 8 bytes, but counts the pad. For
        // 1001 data bytes behind a 44-byte header it is 36 + 1001 + 1 = 1038, while the data size
        // stays 1001.
        const uint64_t riff = _header_bytes - 8 + _data_bytes + (_data_bytes % 2);
        bool ok = !_failed;
        Put32(size, static_cast<uint32_t>(riff));
        ok = ok && std::fseek(_file, 4, SEEK_SET) == 0 && std::fwrite(size.data(), 1, 4, _file) == 4;
        size.clear();
        Put32(size, static_cast<uint32_t>(_data_bytes));
        ok = ok && std::fseek(_file, static_cast<long>(_header_bytes - 4), SEEK_SET) == 0 &&
             std::fwrite(size.data(), 1, 4, _file) == 4;
        // fclose comes first in the condition so that it runs even after a failure. It also
        // flushes the buffered bytes, so its own result counts too.
        ok = std::fclose(_file) == 0 && ok;
        _file = nullptr;
        if (!ok) {
            TracePrintf("WaveWriter - can't finish %s\n", _path.c_str());
        }
        return ok;
    }

    std::mutex _file_lock;
    std::string _path;
    std::FILE* _file = nullptr;
    uint64_t _header_bytes = 0;
    uint64_t _data_bytes = 0;
    uint16_t _format_tag = 1;
    bool _failed = false;
};

constexpr const char* kModuleFile = "WaveWriter.ax";
// kClasses, kModule and kRegistration are initialized in the order they stand here, and each uses
// the one before it.
const ClassEntry kClasses[] = {{CLSID_WaveWriter, kFilterName, CreateWaveWriter}};
const ModuleRecord kModule{kModuleFile, kClasses, {}};
const ModuleRegistration kRegistration{kModule};

}  // namespace

HRESULT CreateWaveWriter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<WaveWriter>(outer, iid, object);
}

const ModuleRecord& WaveWriterModule() {
    return kModule;
}

}  // namespace fw::wavewriter
