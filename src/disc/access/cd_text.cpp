/*
 * Holds the CD-Text strings of a disc or track behind a COM interface and converts between them
 * and the 18-byte packs a drive exchanges. For writing, ReadCDText collects six wide strings,
 * SetBlock narrows them into one list per text type, and BuildPacks lays the lists out with
 * checksums and size packs. For reading, CreateFromPacks fills the same lists and GetBlock turns
 * one position back into wide strings. SetTrackCount comes before the SetBlock calls: it appends
 * filler entries, which would otherwise land behind text already stored.
 */
#include "disc/access/cd_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/object/utf.h"
#include "platform/text/code_page.h"

namespace fw::disc {

TCDTextInfo::TCDTextInfo(IUnknown* outer) : TDiscApiObject("TCDTextInfo", outer) {}

HRESULT TCDTextInfo::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == ICDTextInfo::kIid)
        return GetInterface(static_cast<ICDTextInfo*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

HRESULT TCDTextInfo::Get(const std::u16string& field, BSTR* value) {
    if (!value)
        return E_POINTER;
    *value = AllocBstr(field);
    return S_OK;
}

HRESULT TCDTextInfo::Put(std::u16string& field, const OLECHAR* value) {
    field = BstrText(value);
    return S_OK;
}

HRESULT CreateCDTextInfo(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // COM lets an aggregated object be asked only for IUnknown at creation, because the outer
    // object needs the inner one's own IUnknown to control its lifetime.
    if (outer && iid != IUnknown::kIid)
        return CLASS_E_NOAGGREGATION;
    auto* made = new TCDTextInfo(outer);
    made->NonDelegatingAddRef();
    const HRESULT hr = made->NonDelegatingQueryInterface(iid, object);
    made->NonDelegatingRelease();
    return hr;
}

// The slot order is written out by hand and must agree with WriteCDText, SetBlock, GetBlock and
// TDeviceDisc::LoadCDText. It differs from the order of the pack types in BuildPacks.
CDTextStrings ReadCDText(ICDTextInfo* info) {
    CDTextStrings strings;
    BSTR text = nullptr;
    OleCheck(info->get_Arranger(&text));
    strings.values[0] = TakeBstr(text);
    OleCheck(info->get_Composer(&text));
    strings.values[1] = TakeBstr(text);
    OleCheck(info->get_Performer(&text));
    strings.values[2] = TakeBstr(text);
    OleCheck(info->get_Songwriter(&text));
    strings.values[3] = TakeBstr(text);
    OleCheck(info->get_Title(&text));
    strings.values[4] = TakeBstr(text);
    OleCheck(info->get__Message(&text));
    strings.values[5] = TakeBstr(text);
    return strings;
}

void WriteCDText(ICDTextInfo* info, const CDTextStrings& strings) {
    OleCheck(info->put_Arranger(strings.values[0].c_str()));
    OleCheck(info->put_Composer(strings.values[1].c_str()));
    OleCheck(info->put_Performer(strings.values[2].c_str()));
    OleCheck(info->put_Songwriter(strings.values[3].c_str()));
    OleCheck(info->put_Title(strings.values[4].c_str()));
    OleCheck(info->put__Message(strings.values[5].c_str()));
}

// Pack text is the western code page: a character it lacks, and a zero that would end an entry,
// become "?".
std::string ToPackText(std::u16string_view text) {
    std::string bytes = text::Windows1252FromUtf8(Utf16ToUtf8(text));
    std::replace(bytes.begin(), bytes.end(), '\0', '?');
    return bytes;
}

std::u16string FromPackText(std::string_view text) {
    return Utf8ToUtf16(text::Utf8FromWindows1252(text));
}

// Shifts the 16 bytes through the register most significant bit first, starting from zero, and
// inverts the result. Sixteen zero bytes leave the register at 0, so the stored value is 0xFFFF.
// BuildPacks puts the result into bytes 16 and 17, high byte first.
uint16_t CDTextCrc(const BYTE* pack) {
    uint16_t crc = 0;
    for (int i = 0; i < 16; ++i) {
        crc ^= static_cast<uint16_t>(pack[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return static_cast<uint16_t>(~crc);
}

// Gives each list count + 1 fillers, one for the disc and one per track, so a count of 3 adds
// positions 0 to 3. The filler is a single space, which BuildPacks treats as no text.
void TCDTextProperties::SetTrackCount(int count) {
    TrackCount = count;
    for (auto* list : {&Titles, &Performers, &Songwriters, &Composers, &Arrangers, &Messages})
        list->insert(list->end(), static_cast<size_t>(count + 1), " ");
}

// Setting index 4 in a list of two entries adds fillers at 2, 3 and 4, and the text then replaces
// the last. A negative index is ignored.
void TCDTextProperties::Set(std::vector<std::string>& list, int index, const std::string& text) {
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= list.size())
        list.resize(static_cast<size_t>(index) + 1, " ");
    list[static_cast<size_t>(index)] = text;
}

// An index outside the track count or the list gives empty text, not an error, since the lists can
// differ in length after CreateFromPacks.
std::string TCDTextProperties::Get(const std::vector<std::string>& list, int index) const {
    if (index < 0 || index > TrackCount || static_cast<size_t>(index) >= list.size())
        return {};
    return list[static_cast<size_t>(index)];
}

std::string TCDTextProperties::GetTitle(int index) const {
    std::string title = Get(Titles, index);
    const auto first = title.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return title.substr(first, title.find_last_not_of(' ') - first + 1);
}

void TCDTextProperties::SetBlock(int index, const CDTextStrings& strings) {
    SetArranger(index, ToPackText(strings.values[0]));
    SetComposer(index, ToPackText(strings.values[1]));
    SetPerformer(index, ToPackText(strings.values[2]));
    SetSongwriter(index, ToPackText(strings.values[3]));
    SetTitle(index, ToPackText(strings.values[4]));
    SetMessage(index, ToPackText(strings.values[5]));
}

CDTextStrings TCDTextProperties::GetBlock(int index) const {
    CDTextStrings strings;
    strings.values[0] = FromPackText(GetArranger(index));
    strings.values[1] = FromPackText(GetComposer(index));
    strings.values[2] = FromPackText(GetPerformer(index));
    strings.values[3] = FromPackText(GetSongwriter(index));
    strings.values[4] = FromPackText(GetTitle(index));
    strings.values[5] = FromPackText(GetMessage(index));
    return strings;
}

// Takes the six lists in the order of their type codes 0x80 to 0x85, so reordering the array would
// mislabel the texts. Each type starts a new pack, and its entries follow as zero-terminated
// strings that may cross pack borders. Returns false, with the buffer untouched, when no list has
// text or no text pack fits beside the three size packs.
bool TCDTextProperties::BuildPacks(BYTE* buffer, int buffer_size) {
    using Pack = std::array<BYTE, kCDTextPackSize>;
    // The buffer and one block's sequence numbers bound the packs; the three size packs come last.
    const int room = std::min(kMaxCDTextPacks, (buffer_size - 4) / kCDTextPackSize);
    // With the default buffer, (36864 - 4) / 18 is 2047, so the 256 sequence numbers are the
    // tighter bound and 253 text packs remain.
    const int max_text_packs = std::max(0, room - 3);
    std::vector<Pack> packs;
    int counts[16] = {};
    int write = 0;
    bool cut = false;
    const std::vector<std::string>* lists[6] = {&Titles, &Performers, &Songwriters, &Composers, &Arrangers, &Messages};
    for (int t = 0; t < 6 && !cut; ++t) {
        std::vector<std::string> entries = *lists[t];
        // An empty entry would be a lone zero, which CreateFromPacks can take for padding, so it
        // is written as a space.
        for (auto& entry : entries)
            if (entry.empty())
                entry.push_back(' ');
        if (std::all_of(entries.begin(), entries.end(), [](const std::string& e) { return e == " "; }))
            continue;
        write = 0;
        const BYTE type = static_cast<BYTE>(0x80 + t);
        for (size_t e = 0; e < entries.size() && !cut; ++e) {
            const std::string bytes = entries[e] + '\0';
            for (size_t i = 0; i < bytes.size(); ++i) {
                if (write == 0) {
                    if (static_cast<int>(packs.size()) >= max_text_packs) {
                        cut = true;
                        break;
                    }
                    Pack pack{};
                    pack[0] = type;
                    pack[1] = static_cast<BYTE>(e);
                    pack[2] = static_cast<BYTE>(packs.size());
                    // Byte 3 tells how much of the entry went into earlier packs, capped at 15. A
                    // 13-letter title that starts a pack takes 14 bytes with its zero: the first
                    // pack has 0 here, the second has 12, and the next title begins at the second
                    // pack's third text byte.
                    pack[3] = static_cast<BYTE>(std::min<size_t>(i, 15));
                    packs.push_back(pack);
                    ++counts[t];
                }
                packs.back()[static_cast<size_t>(4 + write)] = static_cast<BYTE>(bytes[i]);
                write = (write + 1) % 12;
            }
        }
    }
    // The cut happens when a new pack is needed, so the last pack has its 12 text bytes in use and
    // the final one gives way to the terminator. This must precede the checksums below.
    if (cut && !packs.empty())
        packs.back()[15] = 0;  // the cut entry still ends
    if (packs.empty())
        return false;
    for (auto& pack : packs) {
        const uint16_t crc = CDTextCrc(pack.data());
        pack[16] = static_cast<BYTE>(crc >> 8);
        pack[17] = static_cast<BYTE>(crc);
    }
    counts[15] = 3;
    const int first_size = static_cast<int>(packs.size());
    Pack size_packs[3]{};
    for (int k = 0; k < 3; ++k) {
        size_packs[k][0] = 0x8F;
        size_packs[k][1] = static_cast<BYTE>(k);
        size_packs[k][2] = static_cast<BYTE>(first_size + k);
    }
    size_packs[0][4] = 0;
    size_packs[0][5] = 1;
    size_packs[0][6] = static_cast<BYTE>(Titles.empty() ? 0 : Titles.size() - 1);
    for (int i = 0; i < 8; ++i) {
        size_packs[0][static_cast<size_t>(8 + i)] = static_cast<BYTE>(counts[i]);
        size_packs[1][static_cast<size_t>(4 + i)] = static_cast<BYTE>(counts[8 + i]);
    }
    size_packs[1][12] = static_cast<BYTE>(first_size + 2);
    size_packs[2][8] = 0x09;
    for (auto& pack : size_packs) {
        const uint16_t crc = CDTextCrc(pack.data());
        pack[16] = static_cast<BYTE>(crc >> 8);
        pack[17] = static_cast<BYTE>(crc);
        packs.push_back(pack);
    }
    // The length counts the packs without the four header bytes: 256 packs give 4608, stored as
    // 0x12 0x00. TDeviceDisc::StartSession reads it back as the size of the text from byte 4 on.
    const int length = static_cast<int>(packs.size()) * kCDTextPackSize;
    buffer[0] = static_cast<BYTE>(length >> 8);
    buffer[1] = static_cast<BYTE>(length);
    for (size_t i = 0; i < packs.size(); ++i)
        std::memcpy(buffer + 4 + i * kCDTextPackSize, packs[i].data(), kCDTextPackSize);
    if (!DumpFile.empty()) {
        if (FILE* dump = std::fopen(DumpFile.c_str(), "wb")) {
            const size_t dump_size = std::min<size_t>(static_cast<size_t>(length) + 1, static_cast<size_t>(buffer_size - 4));
            std::fwrite(buffer + 4, 1, dump_size, dump);
            std::fclose(dump);
        }
    }
    return true;
}

// A string that runs to the end of a pack waits in `pending` until a later pack brings its zero.
// Packs of other types, and packs whose block bits differ from those of the first pack, are
// skipped.
void TCDTextProperties::CreateFromPacks(const BYTE* buffer, int byte_count) {
    if (byte_count < 4 + kCDTextPackSize)
        return;
    const int first_block = (buffer[4 + 3] >> 4) & 7;
    std::string pending;
    std::vector<std::string>* lists[6] = {&Titles, &Performers, &Songwriters, &Composers, &Arrangers, &Messages};
    for (int at = 4; at + kCDTextPackSize <= byte_count; at += kCDTextPackSize) {
        const BYTE* pack = buffer + at;
        const int type = pack[0];
        if (type < 0x80 || type > 0x85 || ((pack[3] >> 4) & 7) != first_block)
            continue;
        HasText = true;
        auto& list = *lists[type - 0x80];
        const char* text = reinterpret_cast<const char*>(pack + 4);
        const auto piece_end = [&](int from) {
            int i = from;
            while (i < 12 && text[i] != 0)
                ++i;
            return i;
        };
        int end = piece_end(0);
        pending.append(text, static_cast<size_t>(end));
        if (end < 12) {
            list.push_back(pending);
            ++TrackCount;
            pending.clear();
        } else {
            continue;
        }
        int pos = end + 1;
        while (pos < 12) {
            end = piece_end(pos);
            // A zero right after a finished entry is taken as the padding that fills out the last
            // pack of a type.
            if (end == pos)
                break;
            if (end < 12) {
                list.emplace_back(text + pos, static_cast<size_t>(end - pos));
                ++TrackCount;
                pos = end + 1;
            } else {
                pending.assign(text + pos, static_cast<size_t>(end - pos));
                break;
            }
        }
    }
}

}  // namespace fw::disc
