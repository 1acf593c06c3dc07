/*
 * Turns a file on disk into the sector stream of one disc track, be it a prepared image, an MPEG
 * program stream wrapped in sectors, or an audio file read as CD audio. OpenTrack builds the
 * stream that fits the track, Open hands it to the adapter that answers for IStream, and reads
 * through the adapter then pull the sectors. Closing detaches the adapter before the stream is
 * freed. The streams take their sizes, offset and lead lengths at construction, so these must be
 * set before OpenTrack; later changes do not reach a stream already built. Audio tracks follow the
 * same path but get their length from an audio reader shared by the tracks.
 */
#include "disc/content/image_track.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "disc/access/disc_base.h"
#include "disc/content/audio_reader.h"
#include "disc/content/content_helpers.h"
#include "disc/content/content_streams.h"
#include "disc/content/project_file.h"
#include "platform/object/utf.h"

namespace fw::disc::content {

namespace {
// Bytes of pack data that one video sector carries; Length and OpenTrack count an MPEG track in
// this unit.
constexpr int64_t kForm2 = 2324;
// Bytes one video sector takes in the output: 8 for the subheader written twice, 2324 of pack
// data, and 4 at the end that stay zero.
constexpr int64_t kSector = 2336;
}  // namespace

TImageTrackStream::TImageTrackStream(const std::string& path, int64_t offset, int64_t size, int64_t lead_in,
                                     int64_t lead_out)
    : _window(new TRangeStream(new TFilelistStream(path, 0, fmOpenRead), offset, size, true)),
      _lead_in(lead_in),
      _data(size),
      _lead_out(lead_out),
      _total(lead_in + size + lead_out) {}

TImageTrackStream::~TImageTrackStream() { delete _window; }

// One call can cross the three regions. With a lead-in of 100, data of 50 and a lead-out of 100, a
// read of 200 from position 0 gives 100 zeros, 50 bytes of the file and 50 zeros. At the end of
// the track it returns 0.
int64_t TImageTrackStream::Read(void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t delivered = 0;
    while (delivered < count && _position < _total) {
        int64_t n;
        if (_position < _lead_in) {
            n = std::min(_lead_in - _position, count - delivered);
            std::memset(out + delivered, 0, size_t(n));
        } else if (_position < _lead_in + _data) {
            n = _window->Read(out + delivered, std::min(_lead_in + _data - _position, count - delivered));
            // A short read is fine, as the loop asks again for the rest. A read of nothing has to
            // throw, since the position would not advance and the loop would never end.
            if (n <= 0) throw EStreamError("The track's file ended before its data size");
        } else {
            n = std::min(_total - _position, count - delivered);
            std::memset(out + delivered, 0, size_t(n));
        }
        delivered += n;
        _position += n;
    }
    return delivered;
}

int64_t TImageTrackStream::Seek(int64_t offset, int origin) {
    _position = origin == soBeginning ? offset : origin == soCurrent ? _position + offset : _total + offset;
    // The window's byte 0 is the first data byte, so the lead-in is taken off: with a lead-in of
    // 4096, position 5000 is window offset 904.
    if (_position >= _lead_in && _position < _lead_in + _data) _window->Seek(_position - _lead_in, soBeginning);
    return _position;
}

// The lead lengths come in as multiples of 2324 and are scaled to output sectors before the base
// sees them: 150 sectors arrive as 348600 bytes and become 350400.
TVideoTrackStream::TVideoTrackStream(const std::string& path, int64_t offset, int64_t size, int64_t lead_in,
                                     int64_t lead_out, int audio_coding)
    : TImageTrackStream(path, offset, size, lead_in / kForm2 * kSector, lead_out / kForm2 * kSector),
      _audio_coding(audio_coding) {
    // The base set these from the file's size; here they must count output bytes, and the total
    // has to be summed again after the data length changes. A partial last unit is dropped, as in
    // Length: 5000 bytes give 2 sectors, or 4672 bytes.
    _data = size / kForm2 * kSector;
    _total = _lead_in + _data + _lead_out;
    _reader = std::make_unique<TMPEGVideoBitStream>(_window, false);
}

void TVideoTrackStream::EmptySector(uint8_t* sector) const {
    std::memset(sector, 0, size_t(kSector));
    const uint8_t sub[4] = {1, 0, 0x60, 0};
    std::memcpy(sector, sub, 4);
    std::memcpy(sector + 4, sub, 4);
}

// Delivers whole sectors only: a count of 5000 yields 2 sectors and returns 4672, and a count
// below 2336 returns 0.
int64_t TVideoTrackStream::Read(void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    const int64_t sectors = std::min(count, std::max<int64_t>(0, _total - _position)) / kSector;
    int64_t done = 0;
    for (; done < sectors; ++done) {
        uint8_t* sector = out + done * kSector;
        // Once the program stream has ended, the rest of the data region is filled with empty
        // sectors, so the track still has the length that was announced for it.
        if (_position < _lead_in || _position >= _lead_in + _data || _ended) {
            EmptySector(sector);
            _position += kSector;
            continue;
        }
        std::memset(sector, 0, size_t(kSector));
        TPackInfo info;
        // The pack goes behind the 8 subheader bytes. These are written last, because their values
        // depend on what the pack turns out to hold.
        const int64_t n = _reader->ReadPack(sector + 8, kForm2, info);
        uint8_t channel = 0, submode = 0x60, coding = 0;
        // A setting of 0 lets each pack decide by its MPEG version, 2 forces 0x80, and other
        // values give 0x7F. The result is used only for sectors classed as audio.
        const uint8_t audio_coding = uint8_t((_audio_coding == 0 && info.IsMPEG2) || _audio_coding == 2 ? 0x80 : 0x7F);
        // A pack that follows a system header is classed by the stream bounds of that header
        // instead of its packets. Audio is tested first, so it wins when both bounds are 1.
        if (n > 0 && _reader->HasSystemHeader) {
            channel = 1;
            if (_reader->AudioBound == 1) {
                submode |= 0x04;
                coding = audio_coding;
            } else if (_reader->VideoBound == 1) {
                submode |= 0x02;
                coding = 0x0F;
            }
        } else if (n > 0 && info.PacketCount > 0) {
            // The first packet alone classes the sector, whatever other packets the pack holds.
            // The count is checked beforehand, so the entry exists.
            const uint8_t id = info.StreamIds[0];
            if (id == 0xBE) {
                submode |= 0x01;
                coding = 0x1F;
            } else if (id >= 0xC0 && id <= 0xDF) {
                // Channels count from 1 within each kind: audio stream 0xC0 gives channel 1 and
                // 0xC1 gives 2, just as video stream 0xE0 gives 1 below.
                channel = uint8_t((id & 0x3F) + 1);
                submode |= 0x04;
                coding = audio_coding;
            } else if (id >= 0xE0 && id <= 0xEF) {
                channel = uint8_t((id & 0x1F) + 1);
                submode |= 0x02;
                coding = 0x0F;
            }
        }
        // The end mark goes on the last pack, or on a sector without data if the reader ran dry
        // first. From then on the reader is not asked again.
        if (n == 0 || info.LastPack) {
            submode |= 0x80;
            _ended = true;
        }
        const uint8_t sub[4] = {1, channel, submode, coding};
        std::memcpy(sector, sub, 4);
        // The subheader is stored twice in a row, so both copies must carry the same four bytes.
        std::memcpy(sector + 4, sub, 4);
        _position += kSector;
    }
    return done * kSector;
}

// Seeking to the current position costs nothing and leaves the reader alone. Any other target,
// even one further ahead, reads again from the first pack, so the cost grows with the distance
// into the data.
int64_t TVideoTrackStream::Seek(int64_t offset, int origin) {
    const int64_t p = origin == soBeginning ? offset : origin == soCurrent ? _position + offset : _total + offset;
    if (p != _position) {
        // Packs have no fixed size: a new position starts the program stream again from the sector
        // it counts to.
        _position = p;
        _ended = false;
        _reader->Seek(0, soBeginning);
        TPackInfo info;
        uint8_t scratch[2324];
        // Reads and throws away the packs before the target: three sectors past the lead-in means
        // three packs. A target inside the lead-in skips none, and one beyond the last pack stops
        // when the reader returns 0.
        for (int64_t s = (p - _lead_in) / kSector; s > 0 && p > _lead_in; --s)
            if (_reader->ReadPack(scratch, kForm2, info) == 0) break;
    }
    return _position;
}

// ---------------------------------------------------------------- image track

namespace {

BSTR Bstr(const std::string& text) { return AllocBstr(Utf8ToUtf16(text)); }
std::string Narrow(const OLECHAR* text) { return Utf16ToUtf8(BstrText(text)); }

}  // namespace

TImageTrack::TImageTrack(const char* class_name, TDiscProject* project, uint8_t kind)
    : TTrack(class_name, project, kind) {
    // Both helpers are aggregated into this object. Their own count is taken through the
    // non-delegating call, because a plain AddRef on an aggregated object counts on its owner, and
    // the track would then keep itself alive.
    _cd_text = new TCDTextInfo(GetOwner());
    _cd_text->NonDelegatingAddRef();
    _adapter = new TVornStreamAdapter(nullptr, TVornStreamAdapter::kReferenced, GetOwner());
    _adapter->NonDelegatingAddRef();
}

TImageTrack::~TImageTrack() {
    // The stream member is destroyed only after this body, so the adapter must let go of it first.
    _adapter->SetStream(nullptr);
    _adapter->NonDelegatingRelease();
    _cd_text->NonDelegatingRelease();
}

HRESULT TImageTrack::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IProjectImageTrack::kIid) return GetInterface(static_cast<IProjectImageTrack*>(this), object);
    if (iid == IDiscTrack::kIid) return GetInterface(static_cast<IDiscTrack*>(this), object);
    // CD text and stream requests are answered by the aggregated helpers. Their non-delegating
    // query is needed here, since the ordinary one would come back to this object.
    if (iid == ICDTextInfo::kIid) return _cd_text->NonDelegatingQueryInterface(iid, object);
    if (iid == IStream::kIid || iid == ISequentialStream::kIid) return _adapter->NonDelegatingQueryInterface(iid, object);
    return TTrack::NonDelegatingQueryInterface(iid, object);
}

// A video track has 2336-byte sectors whatever mode is stored; otherwise the size follows the
// mode.
int32_t TImageTrack::SectorSize() const { return VideoMode != 0 ? int32_t(kSector) : ModeSectorSize; }

int32_t TImageTrack::Length() const {
    // An MPEG track counts in packs of 2324 bytes; a prepared image in sectors of its own size.
    const int64_t unit = VideoMode != 0 ? kForm2 : std::max(1, ModeSectorSize);
    // For example, an MPEG file of 23240000 bytes with 150 sectors on either side gives 10000 +
    // 300 = 10300. The unit is at least 1, so an unset sector size cannot divide by zero, and the
    // clamp keeps the sum within the 32-bit result.
    const int64_t sectors = std::max<int64_t>(0, DataSize) / unit + int64_t(LeadIn) + int64_t(LeadOut);
    return int32_t(std::clamp<int64_t>(sectors, 0, INT32_MAX));
}

// Mode and sector size change together, because Length and OpenTrack compute with the size and not
// with the mode.
void TImageTrack::SetMode(int32_t mode) {
    SectorMode = mode;
    ModeSectorSize = SectorModeSize(mode);
}

// A new path replaces DataSize with the size of the whole file, so a range within the file has to
// be set after the name. The same path again changes nothing and keeps such a range.
void TImageTrack::SetFileName(const std::string& path) {
    if (path == FileName) return;
    FileName = path;
    DataSize = FileSize64(path);
}

void TImageTrack::OpenTrack(int32_t start_position, const TLayoutSettings&) {
    if (VideoMode != 0) {
        SectorMode = smMode2_XA12_sh;
        ModeSectorSize = int32_t(kSector);
        // Lead lengths are passed in units of 2324 bytes because the video stream does the scaling
        // to 2336 itself.
        _stream = std::make_unique<TVideoTrackStream>(FileName, StartOffset, DataSize, int64_t(LeadIn) * kForm2,
                                                      int64_t(LeadOut) * kForm2, VideoMode - 1);
    } else {
        if (ModeSectorSize <= 0) SetMode(SectorMode);  // a mode read from a file that nobody knows
        _stream = std::make_unique<TImageTrackStream>(FileName, StartOffset, DataSize, int64_t(LeadIn) * ModeSectorSize,
                                                      int64_t(LeadOut) * ModeSectorSize);
    }
    StartPosition = start_position;
}

void TImageTrack::CloseTrack() {
    // Detach first, then free: in the other order the adapter would for a moment point at a
    // deleted stream.
    _adapter->SetStream(nullptr);
    _stream.reset();
}

void TImageTrack::ReadFrom(TVCDReader& reader, int32_t) { ReadImageTrack(*this, reader); }
void TImageTrack::WriteTo(TVCDWriter& writer) { WriteImageTrack(*this, writer); }

HRESULT TImageTrack::GetIndices(std::vector<LONG>* value) {
    *value = Indices;
    return S_OK;
}
HRESULT TImageTrack::GetLeadInLength(LONG* value) {
    *value = LeadIn;
    return S_OK;
}
HRESULT TImageTrack::GetFileName(BSTR* value) {
    // The text is converted from UTF-8 into a newly allocated BSTR, which the caller frees as COM
    // requires.
    return SafeCall([&] { *value = Bstr(FileName); });
}
HRESULT TImageTrack::GetDataSize(LONGLONG* value) {
    *value = DataSize;
    return S_OK;
}
HRESULT TImageTrack::GetStartOffset(LONGLONG* value) {
    *value = StartOffset;
    return S_OK;
}
HRESULT TImageTrack::GetVideoMode(LONG* value) {
    *value = VideoMode;
    return S_OK;
}
HRESULT TImageTrack::GetISRCText(BSTR* value) {
    return SafeCall([&] { *value = Bstr(ISRC); });
}
HRESULT TImageTrack::GetFlagD(VARIANT_BOOL* value) {
    *value = ToVariantBool(FlagD != 0);
    return S_OK;
}
HRESULT TImageTrack::GetFlagC(VARIANT_BOOL* value) {
    *value = ToVariantBool(FlagC != 0);
    return S_OK;
}
HRESULT TImageTrack::GetLeadOutLength(LONG* value) {
    *value = LeadOut;
    return S_OK;
}
HRESULT TImageTrack::GetSectorMode(LONG* value) {
    *value = SectorMode;
    return S_OK;
}
HRESULT TImageTrack::GetUserValue(LONG* value) {
    *value = UserValue;
    return S_OK;
}
HRESULT TImageTrack::SetIndices(const std::vector<LONG>& value) {
    Indices = value;
    return S_OK;
}
HRESULT TImageTrack::SetControlBits(LONG) { return S_OK; }
HRESULT TImageTrack::SetLeadInLength(LONG value) {
    // Counted in sectors, like the lead-out; OpenTrack multiplies it into bytes.
    LeadIn = value;
    return S_OK;
}
HRESULT TImageTrack::SetFileName(const OLECHAR* value) {
    return SafeCall([&] { SetFileName(Narrow(value)); });
}
HRESULT TImageTrack::SetDataSize(LONGLONG value) {
    DataSize = value;
    return S_OK;
}
HRESULT TImageTrack::SetStartOffset(LONGLONG value) {
    StartOffset = value;
    return S_OK;
}
// Zero means a prepared image. Any other value makes an MPEG track and, less one, becomes the
// stream's audio coding setting: 1 decides by pack, 2 gives 0x7F and 3 gives 0x80.
HRESULT TImageTrack::SetVideoMode(LONG value) {
    VideoMode = value;
    return S_OK;
}
HRESULT TImageTrack::SetISRCText(const OLECHAR* value) {
    return SafeCall([&] { ISRC = Narrow(value); });
}
HRESULT TImageTrack::SetFlagD(VARIANT_BOOL value) {
    FlagD = value != VARIANT_FALSE ? 1 : 0;
    return S_OK;
}
HRESULT TImageTrack::SetFlagC(VARIANT_BOOL value) {
    FlagC = value != VARIANT_FALSE ? 1 : 0;
    return S_OK;
}
HRESULT TImageTrack::SetLeadOutLength(LONG value) {
    LeadOut = value;
    return S_OK;
}
HRESULT TImageTrack::SetSectorMode(LONG value) {
    // Goes through SetMode so that the sector size follows the new mode.
    return SafeCall([&] { SetMode(int32_t(value)); });
}
HRESULT TImageTrack::SetUserValue(LONG value) {
    UserValue = value;
    return S_OK;
}

HRESULT TImageTrack::Open() {
    return SafeCall([&] {
        // OpenTrack has to run before this, and again after each Close, since closing frees the
        // stream.
        if (!_stream) throw EStreamError("The track was not prepared for writing");
        _adapter->SetStream(_stream.get());
    });
}

HRESULT TImageTrack::Close() {
    _adapter->SetStream(nullptr);
    _stream.reset();
    return S_OK;
}

HRESULT TImageTrack::get_Length(LONG* value) {
    *value = Length();
    return S_OK;
}
HRESULT TImageTrack::get_PostGapLength(LONG* value) {
    *value = PostGap;
    return S_OK;
}
HRESULT TImageTrack::get_PreGapLength(LONG* value) {
    *value = PreGap;
    return S_OK;
}
HRESULT TImageTrack::get_SectorMode(TSectorMode* value) {
    *value = TSectorMode(SectorMode);
    return S_OK;
}
HRESULT TImageTrack::get_SectorSize(LONG* value) {
    *value = SectorSize();
    return S_OK;
}
HRESULT TImageTrack::put_Length(LONG value) {
    SetLength(value);
    return S_OK;
}
HRESULT TImageTrack::put_PostGapLength(LONG value) {
    PostGap = value;
    return S_OK;
}
HRESULT TImageTrack::put_PreGapLength(LONG value) {
    PreGap = value;
    return S_OK;
}
HRESULT TImageTrack::put_SectorMode(TSectorMode value) { return SetSectorMode(LONG(value)); }
HRESULT TImageTrack::get_Session(LONG* value) {
    *value = 1;
    return S_OK;
}
HRESULT TImageTrack::get_Position(LONG* value) {
    *value = Position();
    return S_OK;
}
HRESULT TImageTrack::get_ForcedPostGapLength(LONG* value) {
    *value = 0;
    return S_OK;
}
HRESULT TImageTrack::GetISRC(BYTE isrc[16], VARIANT_BOOL* valid) {
    *valid = VARIANT_FALSE;
    // At most 16 characters are copied and no terminator is added; a 12-character ISRC fills
    // entries 0 to 11 and leaves the others as the caller had them.
    for (size_t i = 0; i < 16 && i < ISRC.size(); ++i) isrc[i] = BYTE(ISRC[i]);
    return S_OK;
}
HRESULT TImageTrack::get_Indexes(std::vector<LONG>* value) { return GetIndices(value); }

// ---------------------------------------------------------------- audio track

namespace {

// The audio file's CD audio through a stream wrapper, with its last sector filled with silence.
class TCdAudioStream : public TStream {
public:
    // `total` is a whole number of sectors and may exceed what the source holds. The source must
    // stand at its start, because the position here begins at 0 without a seek.
    TCdAudioStream(IStream* stream, int64_t total) : _source(stream), _total(total) {}
    int64_t Read(void* buffer, int64_t count) override {
        auto* out = static_cast<uint8_t*>(buffer);
        count = std::min(count, _total - _position);
        int64_t done = 0;
        while (done < count && !_source_ended) {
            const int64_t n = _source.Read(out + done, count - done);
            if (n <= 0) _source_ended = true;
            else done += n;
        }
        // Whatever the source could not supply becomes zeros, which is silence in CD audio. If it
        // gives 5000 bytes for a track of 3 sectors (7056 bytes), the last 2056 are filled in
        // here.
        std::memset(out + done, 0, size_t(count - done));
        _position += count;
        return count;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, int origin) override {
        const int64_t p = origin == soBeginning ? offset : origin == soCurrent ? _position + offset : _total + offset;
        if (p != _position) {
            _source.Seek(p, soBeginning);
            // A source that had run out may have data at the new position, so it has to be asked
            // again.
            _source_ended = false;
            _position = p;
        }
        return _position;
    }
    int64_t Size() override { return _total; }

private:
    TComStream _source;
    int64_t _total;
    int64_t _position = 0;
    bool _source_ended = false;
};

}  // namespace

TAudioTrack::TAudioTrack(TDiscProject* project) : TImageTrack("TAudioTrack", project, tkAudio) {
    SectorMode = smCDDA_RAW;
    ModeSectorSize = 2352;
}

TAudioTrack::~TAudioTrack() {
    // The open stream reads from the audio file, so it is closed before the file's reference is
    // dropped. The adapter that CloseTrack uses is still alive, as the base destructor runs later.
    CloseTrack();
    _file.Reset();
}

HRESULT TAudioTrack::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IProjectAudioTrack::kIid) return GetInterface(static_cast<IProjectAudioTrack*>(this), object);
    return TImageTrack::NonDelegatingQueryInterface(iid, object);
}

HRESULT TAudioTrack::GetAudioValue(LONG* value) {
    *value = AudioValue;
    return S_OK;
}
HRESULT TAudioTrack::GetFileName(BSTR* value) { return TImageTrack::GetFileName(value); }
// Ends in this class's own SetFileName, which opens the audio file instead of just taking its size
// on disk.
HRESULT TAudioTrack::SetFileName(const OLECHAR* value) {
    return SafeCall([&] { SetFileName(Narrow(value)); });
}

void TAudioTrack::SetFileName(const std::string& path) {
    if (path == FileName) return;
    FileName = path;
    _file.Reset();
    if (!path.empty()) Refresh();
}

// Opens the file again and takes its values. The old ones are cleared first, so a file that cannot
// be opened leaves no reference and a DataSize of 0 when OleCheck throws.
void TAudioTrack::Refresh() {
    _file.Reset();
    AudioValue = 0;
    DataSize = 0;
    if (!FileName.empty()) {
        ComPtr<IAudioFile> file;
        const std::u16string name = Utf8ToUtf16(FileName);
        OleCheck(AudioReader()->OpenFile(name.c_str(), file.ReleaseAndGetAddressOf()));
        _file = file;
        LONG value = 0;
        OleCheck(_file->GetAudioValue(&value));
        AudioValue = value;
        TAudioFileInfo info;
        OleCheck(_file->GetInfo(&info));
        // For an audio track DataSize counts sectors, not bytes, rounded up so that no sound is
        // cut off: 5000 bytes give 3 sectors.
        DataSize = (int64_t(info.CdBytes) + 2351) / 2352;
    }
    HasAudioValue = AudioValue != 0;
    Size = DataSize;  // without a notification
}

void TAudioTrack::ReadFrom(TVCDReader& reader, int32_t param) {
    // The base has to read first, as it brings in the file name that Refresh opens. The file's
    // present length then replaces the one that was stored.
    TImageTrack::ReadFrom(reader, param);
    try {
        Refresh();
    } catch (const std::exception&) {
        // A file that has gone or changed leaves the track empty; the project still opens.
        _file.Reset();
        DataSize = 0;
        Size = 0;
    }
}

void TAudioTrack::OpenTrack(int32_t start_position, const TLayoutSettings&) {
    // Gives a file that could not be opened earlier another try. With an empty name Refresh opens
    // nothing, and the next line reports it.
    if (!_file) Refresh();
    if (!_file) throw EStreamError("The audio track has no file");
    // The same audio file object serves each opening of the track, so it may stand anywhere after
    // an earlier pass, while the new stream counts from 0.
    OleCheck(_file->Rewind());
    ComPtr<IStream> stream;
    OleCheck(_file->QueryInterface(IStream::kIid, reinterpret_cast<void**>(stream.ReleaseAndGetAddressOf())));
    _stream = std::make_unique<TCdAudioStream>(stream.Get(), int64_t(DataSize) * 2352);
    StartPosition = start_position;
}

// ---------------------------------------------------------------- audio reader

namespace {
ComPtr<IAudioReader>& ReaderReference() {
    // Made on the first call, so code that runs during static initialisation can use it as well.
    static ComPtr<IAudioReader> reader;
    return reader;
}
}  // namespace

// Creates the shared reader on first use, and again after ReleaseAudioReader. The pointer is
// borrowed: no reference is added for the caller, who must not release it. A failed creation
// throws.
IAudioReader* AudioReader() {
    ComPtr<IAudioReader>& reader = ReaderReference();
    if (!reader) OleCheck(CreateAudioReader(reader.ReleaseAndGetAddressOf()));
    return reader.Get();
}

// Pointers obtained earlier from AudioReader must not be used after this, unless the caller took a
// reference of its own.
void ReleaseAudioReader() { ReaderReference().Reset(); }

}  // namespace fw::disc::content
