// Feeds arbitrary bytes to the media-file readers that parse files themselves: as a WAVE file, a MIDI
// file (to the header reader and to the sequencer's reader of its events), an MP3 file and an AVI or WAVE file of the KAL core (every stream, every sample), as a DV
// frame to the sound unpacker, and as a wipe's shape drawing, played into a picture. A damaged file
// must be read inside its bytes or be refused.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/media/files/midi_file.h"
#include "app/media/files/mp3_info.h"
#include "app/media/files/wave_file.h"
#include "app/model/transitions/enhanced_metafile.h"
#include "common/dv/dv_audio.h"
#include "common/interfaces/kal_core.h"
#include "components/kal/kal_core_module.h"
#include "platform/multimedia/midi_synth.h"
#include "platform/object/com_ptr.h"
#include "platform/object/utf.h"
#include "scratch.h"

namespace {

using namespace fw::kal;

// The name is fixed and has no extension, so no reader below can tell the format from it.
std::string WriteInput(const uint8_t* data, size_t size) { return fw::fuzzing::WriteScratch("input", data, size); }

// Goes from the core to the file, its stream list and then each stream's samples, returning
// quietly at the first step before the list that fails. The class must already be registered, or
// CoCreateInstance finds no core and nothing is read.
void ReadEveryStream(const std::string& path) {
    ComPtr<IKalCore> core;
    if (FAILED(CoCreateInstance(kCoreClsid, nullptr, CLSCTX_INPROC_SERVER, IKalCore::kIid,
                                core.ReleaseAndGetVoidAddress())))
        return;
    ComPtr<IKalFile> file;
    const std::u16string wide = fw::Utf8ToUtf16(path);
    if (FAILED(core->OpenFile(wide.c_str(), IKalFile::kIid, file.ReleaseAndGetVoidAddress())) || FAILED(file->Prepare()))
        return;
    ComPtr<IKalStreamEnum> streams;
    if (FAILED(file->EnumStreams(streams.ReleaseAndGetAddressOf())))
        return;
    std::vector<uint8_t> buffer(200000);
    // A stream that is refused is left with continue, which still runs Next, so one bad stream
    // does not hide those after it.
    for (streams->First(); !streams->IsDone(); streams->Next()) {
        ComPtr<IKalStreamItem> item;
        ComPtr<IKalStream> stream;
        GUID type{}, id{};
        DWORD value = 0;
        if (FAILED(streams->GetItem(item.ReleaseAndGetAddressOf())) || FAILED(item->GetInfo(&type, &id, &value)) ||
            FAILED(file->CreateStream(id, stream.ReleaseAndGetAddressOf(), value)))
            continue;
        ComPtr<IKalReader> reader;
        ComPtr<IKalAllocator> allocator;
        ComPtr<IKalTimeConvert> convert;
        stream->QueryInterface(IKalReader::kIid, reader.ReleaseAndGetVoidAddress());
        stream->QueryInterface(IKalAllocator::kIid, allocator.ReleaseAndGetVoidAddress());
        // The first two queries are judged by their pointers. The reader has to be tested before
        // it is asked for its time converter.
        if (!reader || !allocator || FAILED(reader->QueryInterface(IKalTimeConvert::kIid, convert.ReleaseAndGetVoidAddress())))
            continue;
        // The cap of 64 samples bounds the work whatever length the file claims.
        for (int64_t index = 0; index < 64; ++index) {
            ComPtr<IKalPosition> position;
            ComPtr<IKalSample> sample;
            // Goes in as a sample number and is replaced in place by that sample's time.
            int64_t time = index;
            if (FAILED(reader->GetPosition(position.ReleaseAndGetAddressOf())) ||
                FAILED(allocator->CreateSample(sample.ReleaseAndGetAddressOf())) || FAILED(convert->SampleToTime(&time)))
                break;
            sample->SetBuffer(buffer.data());
            sample->SetPointer(buffer.data());
            // Indexes 0, 3, 6 and so on offer 7 bytes and the others all 200000, so short reads
            // are tried too; the size never exceeds the memory behind it.
            sample->SetSize(LONG(index % 3 == 0 ? 7 : buffer.size()));
            // The 64-bit time goes as low half, then high half: 0x100000002 is passed as 2 and 1.
            position->SetPosition(DWORD(time), DWORD(uint64_t(time) >> 32));
            // Only S_FALSE ends the stream; after a failure code the next index is still tried.
            if (position->ReadSample(sample.Get()) == S_FALSE)
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static makes registration run once per process, on the first input.
    static const bool registered = fw::RegisterModule(KalCoreModule()) || true;
    (void)registered;

    fw::DvAudioInfo info;
    fw::DvAudio::GetInfo(data, size, &info);
    std::vector<int16_t> pcm(size_t(fw::DvAudio::kMaxSamplesPerFrame) * 2);
    // The room is given in bytes, two for each 16-bit element.
    fw::DvAudio::Unpack(data, size, pcm.data(), pcm.size() * 2);

    const std::string path = WriteInput(data, size);
    {
        fw::RefPtr<fw::WaveFile> wave(new fw::WaveFile(path, 1, 0));
        std::vector<uint8_t> buffer(4096);
        // The last offset plus 4096 is 0x80000FF0, past the signed 32-bit range.
        for (unsigned offset : {0u, 4u, 1000u, 0x7FFFFFF0u})
            wave->ReadSource(offset, buffer.data(), unsigned(buffer.size()));
        wave->ReadPcm(0, 512, buffer.data(), int(buffer.size()), true);
    }
    {
        fw::MidiFile midi;
        midi.Open(path);
        fw::midi::Sequence sequence;
        fw::midi::ParseSequence(std::vector<BYTE>(data, data + size), &sequence, nullptr);
    }
    {
        fw::Mp3Info mp3(path);
        mp3.GetDuration();
        int64_t offset = 0;
        mp3.GetSeekOffset(37.5, offset);
    }
    ReadEveryStream(path);
    {
        fw::EnhancedMetafile shape;
        fw::Dib picture;
        // Play runs only once both the parse and the picture have succeeded. The rectangle sticks
        // out of the 64-pixel width by 8 on the left and 6 on the right, so drawing has to be
        // clipped.
        if (shape.Parse({data, size}) && picture.Create(64, 48, 8)) shape.Play(picture, RECT{-8, 4, 70, 40}, 200);
    }
    return 0;
}
