#include "disc/content/udf_binding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/object/module.h"

namespace fw::disc::content {

using namespace kalvex;

namespace {

// The binding: one per process, not locked (creators and readers live on one thread at a time).
struct Binding {
    HMODULE module = nullptr;
    int count = 0;
    GetVersionFunction get_version = nullptr;
    InitFunction init = nullptr;
    BlockFunction start_all = nullptr;
    SetParentDirectoryFunction set_parent = nullptr;
    SendFileDirFunction send = nullptr;
    BlockFunction end_all = nullptr;
    GetInfosFunction get_infos = nullptr;
    GetInfoBufferFunction get_info_buffer = nullptr;
    GetAreaSectorsFunction get_start = nullptr;
    GetAreaSectorsFunction get_end = nullptr;
    FilePositionFunction first_position = nullptr;
    FilePositionFunction next_position = nullptr;
    ConvertFileDataFunction convert = nullptr;
    GetSectorsFunction get_sectors = nullptr;
    BlockFunction deinit = nullptr;
    CheckIsoNameFunction check_iso_name = nullptr;
    ReadInitFunction read_init = nullptr;
    BlockFunction read_deinit = nullptr;
    GetFirstFileFunction first_file = nullptr;
    GetNextFileFunction next_file = nullptr;
    GetReadInformationFunction read_information = nullptr;
    SetReadFileSystemFunction set_file_system = nullptr;
};

Binding& B() {
    static Binding binding;
    return binding;
}

template <typename Function>
void Bind(Function& target, const char* name) {
    target = reinterpret_cast<Function>(GetProcAddress(B().module, name));
}

void RaiseNotLoaded() { throw EUDFError(kUdfNotLoadedText, 0); }

}  // namespace

bool LoadUDFModule() {
    Binding& b = B();
    if (b.count > 0) {
        ++b.count;
        return true;
    }
    b.module = LoadLibraryA("kalvex.dll");
    if (b.module == nullptr) return false;
    Bind(b.get_version, "udfGetVersion");
    Bind(b.init, "udfInit");
    Bind(b.start_all, "udfStartAllFileDir");
    Bind(b.set_parent, "udfSetParentDirectory");
    Bind(b.send, "udfSendFileDir");
    Bind(b.end_all, "udfEndAllFileDir");
    Bind(b.get_infos, "udfGetInfos");
    Bind(b.get_info_buffer, "udfGetInfoBuffer");
    Bind(b.get_start, "udfGetStartSectors");
    Bind(b.get_end, "udfGetEndSectors");
    Bind(b.first_position, "udfGetFirstFilePosition");
    Bind(b.next_position, "udfGetNextFilePosition");
    Bind(b.convert, "udfConvertFileData");
    Bind(b.get_sectors, "udfGetSectors");
    Bind(b.deinit, "udfDeInit");
    Bind(b.check_iso_name, "udfCheckISO9660Name");
    Bind(b.read_init, "udfReadInit");
    Bind(b.read_deinit, "udfReadDeInit");
    Bind(b.first_file, "udfGetFirstFile");
    Bind(b.next_file, "udfGetNextFile");
    Bind(b.read_information, "udfGetReadInformation");
    Bind(b.set_file_system, "udfSetReadFileSystem");
    if (b.init == nullptr || b.deinit == nullptr) {
        FreeLibrary(b.module);
        b = Binding{};
        return false;
    }
    b.count = 1;
    return true;
}

bool UnloadUDFModule() {
    Binding& b = B();
    if (b.count == 0) return true;
    if (--b.count > 0) return true;
    const bool released = FreeLibrary(b.module) != 0;
    b = Binding{};
    return released;
}

int UDFModuleLoadCount() { return B().count; }

void CheckUDF(int32_t code) {
    if (code == 0) return;
    char text[128];
    std::snprintf(text, sizeof text, kUdfErrorText, code, unsigned(code));
    throw EUDFError(text, code);
}

// ---------------------------------------------------------------- creator

TUDFCreator::TUDFCreator() {
    if (!LoadUDFModule()) RaiseNotLoaded();
}

TUDFCreator::~TUDFCreator() {
    try {
        Close();
    } catch (const EUDFError&) {
    }
    UnloadUDFModule();
}

void TUDFCreator::Init(const Parameters& parameters) {
    _parameters = parameters;
    _temp_path = parameters.temp_path ? parameters.temp_path : "";
    _parameters.temp_path = _temp_path.c_str();
    const bool all_zero = std::all_of(std::begin(_parameters.identifier), std::end(_parameters.identifier),
                                      [](uint8_t v) { return v == 0; });
    if (all_zero && _parameters.identifier_given == 0) {
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> value(20, 219);
        for (auto& v : _parameters.identifier) v = uint8_t(value(random));
    }
    _parameters.name_callback = &TUDFCreator::NameDispatcher;
    _parameters.name_context = this;
    _handle = B().init(&_parameters);
}

void TUDFCreator::NameDispatcher(void* context, NameRequest* request) {
    auto* self = static_cast<TUDFCreator*>(context);
    bool valid = false;
    std::memset(request->name, 0, sizeof request->name);
    request->length = 0;
    if (request->kind == 0 && self->OnUnicodeName) {
        std::u16string name;
        self->OnUnicodeName(self, valid, name, request->item, request->argument);
        const size_t units = std::min<size_t>(name.size(), sizeof request->name / 2);
        for (size_t i = 0; i < units; ++i) {
            request->name[2 * i] = uint8_t(name[i]);
            request->name[2 * i + 1] = uint8_t(name[i] >> 8);
        }
        request->length = int32_t(units * 2);
    } else if (request->kind == 1 && self->OnISOName) {
        std::string name;
        self->OnISOName(self, valid, name, request->item, request->argument);
        const size_t bytes = std::min<size_t>(name.size(), sizeof request->name);
        std::memcpy(request->name, name.data(), bytes);
        request->length = int32_t(bytes);
    }
    request->valid = valid ? -1 : 0;
}

void TUDFCreator::StartAllFileDir() { CheckUDF(B().start_all(_handle)); }
void TUDFCreator::SetParentDirectory(uint32_t directory) { CheckUDF(B().set_parent(_handle, directory)); }
void TUDFCreator::SendFileDir(EntryRecord& record) { CheckUDF(B().send(_handle, &record)); }
void TUDFCreator::EndAllFileDir() { CheckUDF(B().end_all(_handle)); }

void TUDFCreator::GetInfos(uint32_t* total, uint32_t* start, uint32_t* end) {
    CheckUDF(B().get_infos(_handle, total, start, end));
}

TUDFInfoBuffer TUDFCreator::GetInfoBuffer() {
    TUDFInfoBuffer info;
    std::vector<uint32_t> raw;
    if (B().get_version != nullptr && B().get_version() >= 3 && B().get_info_buffer != nullptr) {
        uint32_t size = 0;
        CheckUDF(B().get_info_buffer(_handle, &size, 4));
        raw.assign(std::max<uint32_t>(size, 12) / 4, 0);
        raw[0] = uint32_t(raw.size() * 4);
        CheckUDF(B().get_info_buffer(_handle, raw.data(), raw[0]));
    } else {
        uint32_t total = 0, start = 0, end = 0;
        GetInfos(&total, &start, &end);
        raw = {0, total, end > 0 ? 3u : 2u, 0, start, 0, start, total - start - end, kRegionFileData};
        if (end > 0) raw.insert(raw.end(), {total - end, end, 0});
    }
    info.Total = raw[1];
    const uint32_t n = std::min<uint32_t>(raw[2], uint32_t((raw.size() - 3) / 3));
    for (uint32_t i = 0; i < n; ++i) info.Regions.push_back({raw[3 + 3 * i], raw[4 + 3 * i], raw[5 + 3 * i]});
    return info;
}

void TUDFCreator::GetStartSectors(uint32_t first, uint32_t count, uint8_t* buffer) {
    CheckUDF(B().get_start(_handle, first, count, buffer));
}

void TUDFCreator::GetEndSectors(uint32_t first, uint32_t count, uint8_t* buffer) {
    CheckUDF(B().get_end(_handle, first, count, buffer));
}

void TUDFCreator::ConvertFileData(void* file, uint32_t first, uint32_t count, uint8_t* buffer) {
    CheckUDF(B().convert(_handle, file, first, count, buffer));
}

void TUDFCreator::ReadSectors(uint32_t region, uint32_t first, uint32_t count, uint8_t* buffer) {
    if (B().get_sectors != nullptr) {
        CheckUDF(B().get_sectors(_handle, region, first, count, buffer));
    } else if (region == 0) {
        GetStartSectors(first, count, buffer);
    } else if (region == 2) {
        GetEndSectors(first, count, buffer);
    }
}

bool TUDFCreator::FirstFilePosition(FilePosition* position) {
    const int32_t code = B().first_position(_handle, position);
    if (code == kErrorNoMoreFiles) return false;
    CheckUDF(code);
    return true;
}

bool TUDFCreator::NextFilePosition(FilePosition* position) {
    const int32_t code = B().next_position(_handle, position);
    if (code == kErrorNoMoreFiles) return false;
    CheckUDF(code);
    return true;
}

int32_t TUDFCreator::Version() { return B().get_version != nullptr ? B().get_version() : 0; }

void TUDFCreator::Close() {
    if (B().deinit != nullptr && _handle != nullptr) {
        void* handle = _handle;
        _handle = nullptr;
        CheckUDF(B().deinit(handle));
    }
}

// ---------------------------------------------------------------- reader

TUDFReader::TUDFReader() {
    if (!LoadUDFModule()) RaiseNotLoaded();
}

TUDFReader::~TUDFReader() {
    try {
        Close();
    } catch (const EUDFError&) {
    }
    UnloadUDFModule();
}

int32_t TUDFReader::SectorDispatcher(void* context, ReadRequest* request) {
    auto* self = static_cast<TUDFReader*>(context);
    if (request->kind != kReadSectors || !self->OnReadSectors) return 1;
    try {
        self->OnReadSectors(self, request->first, request->count, request->buffer);
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}

void TUDFReader::Open(ReadParameters& parameters) {
    parameters.context = this;
    parameters.callback = &TUDFReader::SectorDispatcher;
    if (parameters.buffer_size == 0) parameters.buffer_size = 4096;
    if (parameters.sector_size == 0) parameters.sector_size = 2048;
    _handle = B().read_init != nullptr ? B().read_init(&parameters) : nullptr;
    if (_handle == nullptr) CheckUDF(kErrorReadState);
    SetFileSystem(0);
}

void TUDFReader::Close() {
    if (B().read_deinit != nullptr && _handle != nullptr) {
        void* handle = _handle;
        _handle = nullptr;
        CheckUDF(B().read_deinit(handle));
    }
}

bool TUDFReader::FindFirst(uint32_t directory, ReadEntry* entry) { return B().first_file(_handle, directory, entry) == 0; }
bool TUDFReader::FindNext(ReadEntry* entry) { return B().next_file(_handle, entry) == 0; }

void TUDFReader::ListDirectory(uint32_t directory, std::vector<ReadEntry>* folders, std::vector<ReadEntry>* files) {
    ReadEntry entry;
    for (bool more = FindFirst(directory, &entry); more; more = FindNext(&entry))
        (entry.kind == 1 ? folders : files)->push_back(entry);
}

uint8_t TUDFReader::GetFileSystems(uint16_t* volume_tag) {
    ReadInformation info;
    info.kind = 1;
    if (B().read_information == nullptr || B().read_information(_handle, &info) != 0) return 0;
    if (volume_tag != nullptr) *volume_tag = info.volume_tag;
    uint8_t result = 0;
    if (info.file_systems & kPresentIso) result |= 1;
    if (info.file_systems & kPresentJoliet) result |= 2;
    if (info.file_systems & kPresentUdf) result |= 4;
    return result;
}

std::u16string TUDFReader::GetVolumeName(uint16_t* volume_tag) {
    const uint8_t present = GetFileSystems(volume_tag);
    ReadInformation info;
    if (present & 4) {
        info.kind = 258;
        CheckUDF(B().read_information(_handle, &info));
        return std::u16string(info.udf_logical_volume_identifier);
    }
    if (present & 2) {
        info.kind = 257;
        CheckUDF(B().read_information(_handle, &info));
        return std::u16string(info.joliet_volume_identifier);
    }
    return {};
}

void TUDFReader::SetFileSystem(uint8_t file_system) {
    _file_system = file_system;
    if (B().set_file_system != nullptr) B().set_file_system(_handle, file_system);
}

// ---------------------------------------------------------------- image stream

TUDFImageStream::TUDFImageStream(TUDFCreator* creator, int32_t base_sector, uint32_t output_sector_size)
    : _creator(creator), _output(output_sector_size), _base(base_sector) {
    _info = _creator->GetInfoBuffer();
    _region_start = _info.Regions.empty() ? 0 : _info.Regions[0].Start;
    _no_more_files = !_creator->FirstFilePosition(&_next_file);
    NextPart();
}

TUDFImageStream::~TUDFImageStream() {
    try {
        CloseFile();
    } catch (...) {
    }
}

void TUDFImageStream::CloseFile() {
    if (_file_stream == nullptr && _current_file == nullptr) return;
    TStream* stream = _file_stream;
    void* file = _current_file;
    _file_stream = nullptr;
    _current_file = nullptr;
    if (OnCloseFile) OnCloseFile(this, file, stream);
}

void TUDFImageStream::ZeroTo(int64_t end_sector) {
    _kind = kZero;
    _source_size = _output;
    _sectors_left = std::max<int64_t>(0, end_sector - _position);
}

void TUDFImageStream::NextPart() {
    CloseFile();
    const int64_t total = _info.Total;
    if (_position >= total) {
        ZeroTo(total);
        return;
    }
    while (_region < _info.Regions.size() &&
           _position >= int64_t(_info.Regions[_region].Start) + _info.Regions[_region].Count)
        ++_region;
    if (_region >= _info.Regions.size()) {
        ZeroTo(total);
        return;
    }
    const auto& region = _info.Regions[_region];
    _region_start = region.Start;
    if (_position < int64_t(region.Start)) {
        ZeroTo(region.Start);
        return;
    }
    if (region.Flags & kRegionFileData) {
        FileOrZeroPart(region);
        return;
    }
    _kind = kStructure;
    _source_size = _output;
    _sectors_left = int64_t(region.Start) + region.Count - _position;
}

void TUDFImageStream::FileOrZeroPart(const TUDFInfoBuffer::Region& region) {
    const int64_t region_end = int64_t(region.Start) + region.Count;
    for (;;) {
        if (_no_more_files) {
            ZeroTo(region_end);
            return;
        }
        const int64_t relative = _position - region.Start;
        if (relative < int64_t(_next_file.start)) {
            ZeroTo(std::min<int64_t>(region_end, region.Start + int64_t(_next_file.start)));
            return;
        }
        uint32_t source = 2048;
        int64_t bytes = 0;
        TStream* stream = nullptr;
        void* file = _next_file.item;
        const int64_t start = _next_file.start;
        if (OnOpenFile) OnOpenFile(this, file, source, bytes, stream);
        _no_more_files = !_creator->NextFilePosition(&_next_file);
        if (source == 0) source = 2048;
        const int64_t sectors = (bytes + source - 1) / source;
        _current_file = file;
        _file_stream = stream;
        if (relative >= start + sectors) {  // passed by a seek, or empty
            CloseFile();
            continue;
        }
        const int64_t skip = relative - start;
        if (skip > 0 && stream != nullptr) stream->Seek(skip * source, soBeginning);
        _kind = kFile;
        _source_size = source;
        _sectors_left = sectors - skip;
        _file_bytes_left = bytes - skip * source;
        return;
    }
}

void TUDFImageStream::ProduceSectors(uint8_t* out, uint32_t d) {
    const size_t bytes = size_t(d) * _output;
    switch (_kind) {
        case kStructure:
            _creator->ReadSectors(uint32_t(_region), uint32_t(_position - _region_start), d, out);
            break;
        case kZero:
            std::memset(out, 0, bytes);
            break;
        case kFile: {
            const int64_t want = std::min<int64_t>(int64_t(d) * _source_size, _file_bytes_left);
            int64_t got = 0;
            while (_file_stream != nullptr && got < want) {
                const int64_t n = _file_stream->Read(out + got, want - got);
                if (n <= 0) break;
                got += n;
            }
            if (got < want)
                throw EStreamError("A file of the image ended " + std::to_string(want - got) +
                                   " bytes before the size it was given");
            _file_bytes_left -= want;
            std::memset(out + want, 0, bytes - size_t(want));
            if (_source_size < _output) {
                for (int64_t s = int64_t(d) - 1; s >= 0; --s) {
                    uint8_t* sector = out + s * _output;
                    std::memmove(sector + 8, out + s * _source_size, _source_size);
                    std::memset(sector, 0, 8);
                    std::memset(sector + 8 + _source_size, 0, _output - 8 - _source_size);
                }
            }
            break;
        }
    }
    if (_kind != kStructure) _creator->ConvertFileData(_current_file, uint32_t(_position), d, out);
    _position += d;
    _sectors_left -= d;
}

int64_t TUDFImageStream::Read(void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t delivered = 0;
    while (delivered < count) {
        if (_pending_offset < _pending.size()) {
            const size_t n = std::min<size_t>(_pending.size() - _pending_offset, size_t(count - delivered));
            std::memcpy(out + delivered, _pending.data() + _pending_offset, n);
            _pending_offset += n;
            delivered += int64_t(n);
            continue;
        }
        if (_sectors_left == 0) {
            if (_position >= int64_t(_info.Total)) break;
            NextPart();
            if (_sectors_left == 0) continue;
        }
        const int64_t whole = (count - delivered) / _output;
        if (whole > 0) {
            const uint32_t d = uint32_t(std::min<int64_t>({whole, _sectors_left, 256}));
            ProduceSectors(out + delivered, d);
            delivered += int64_t(d) * _output;
        } else {
            _pending.assign(_output, 0);
            _pending_offset = 0;
            ProduceSectors(_pending.data(), 1);
        }
    }
    return delivered;
}

int64_t TUDFImageStream::Write(const void*, int64_t) { return 0; }

int64_t TUDFImageStream::Seek(int64_t offset, int origin) {
    int64_t p = _position;
    if (origin == soBeginning) {
        p = offset / _output - _base;
    } else if (origin == soCurrent) {
        p = _position + offset / _output;
        if (offset == 0 && _pending_offset < _pending.size()) return (_position - 1) * _output + int64_t(_pending_offset);
    }
    if (p < 0) p = 0;
    if (p != _position) {
        _position = p;
        _pending.clear();
        _pending_offset = 0;
        _sectors_left = 0;
        NextPart();
    }
    return _position * _output;
}

}  // namespace fw::disc::content
