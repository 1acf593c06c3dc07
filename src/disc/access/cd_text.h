#pragma once

// CD-Text in its two forms: the six strings that every disc and track carries (`TCDTextInfo`,
// seen through ICDTextInfo), and the binary packs of the lead-in that a recorder writes and a
// reader returns (`TCDTextProperties`): 18-byte packs with a CRC-16, built and parsed here.
// Pack text is ISO 8859-1 (character code 0); characters outside it become "?".

#include <string>
#include <vector>

#include "disc/access/disc_interfaces.h"
#include "disc/access/disc_object.h"

namespace fw::disc {

class TCDTextInfo : public TDiscApiObject, public ICDTextInfo {
public:
    explicit TCDTextInfo(IUnknown* outer = nullptr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT get_Arranger(BSTR* value) override { return Get(Arranger, value); }
    HRESULT get_Composer(BSTR* value) override { return Get(Composer, value); }
    HRESULT get_Performer(BSTR* value) override { return Get(Performer, value); }
    HRESULT get_Songwriter(BSTR* value) override { return Get(Songwriter, value); }
    HRESULT get_Title(BSTR* value) override { return Get(Title, value); }
    HRESULT get__Message(BSTR* value) override { return Get(Message, value); }
    HRESULT put_Arranger(const OLECHAR* value) override { return Put(Arranger, value); }
    HRESULT put_Composer(const OLECHAR* value) override { return Put(Composer, value); }
    HRESULT put_Performer(const OLECHAR* value) override { return Put(Performer, value); }
    HRESULT put_Songwriter(const OLECHAR* value) override { return Put(Songwriter, value); }
    HRESULT put_Title(const OLECHAR* value) override { return Put(Title, value); }
    HRESULT put__Message(const OLECHAR* value) override { return Put(Message, value); }

    std::u16string Arranger, Composer, Performer, Songwriter, Title, Message;

private:
    HRESULT Get(const std::u16string& field, BSTR* value);
    HRESULT Put(std::u16string& field, const OLECHAR* value);
};

HRESULT CreateCDTextInfo(IUnknown* outer, REFIID iid, void** object);

// The six strings of one ICDTextInfo, in the order Arranger, Composer, Performer, Songwriter,
// Title, Message.
struct CDTextStrings {
    std::u16string values[6];
};
CDTextStrings ReadCDText(ICDTextInfo* info);
void WriteCDText(ICDTextInfo* info, const CDTextStrings& strings);

inline constexpr int kCDTextPackSize = 18;
inline constexpr int kCDTextBufferSize = 0x9000;
// One block's sequence numbers are one byte: 253 text packs and the 3 size packs.
inline constexpr int kMaxCDTextPacks = 256;

// CRC-16 of a pack's first 16 bytes as the pack stores it (polynomial 0x1021, inverted).
uint16_t CDTextCrc(const BYTE* pack);

class TCDTextProperties {
public:
    TCDTextProperties() = default;

    // Parses a pack buffer (2-byte length, 2 reserved bytes, the packs) as read from a medium.
    void CreateFromPacks(const BYTE* buffer, int byte_count);
    void SetTrackCount(int count);

    void SetTitle(int index, const std::string& text) { Set(Titles, index, text); }
    void SetPerformer(int index, const std::string& text) { Set(Performers, index, text); }
    void SetSongwriter(int index, const std::string& text) { Set(Songwriters, index, text); }
    void SetComposer(int index, const std::string& text) { Set(Composers, index, text); }
    void SetArranger(int index, const std::string& text) { Set(Arrangers, index, text); }
    void SetMessage(int index, const std::string& text) { Set(Messages, index, text); }
    std::string GetTitle(int index) const;
    std::string GetPerformer(int index) const { return Get(Performers, index); }
    std::string GetSongwriter(int index) const { return Get(Songwriters, index); }
    std::string GetComposer(int index) const { return Get(Composers, index); }
    std::string GetArranger(int index) const { return Get(Arrangers, index); }
    std::string GetMessage(int index) const { return Get(Messages, index); }

    // Sets block `index` (0 the disc, n track n) from the six wide strings.
    void SetBlock(int index, const CDTextStrings& strings);
    CDTextStrings GetBlock(int index) const;

    // Writes the pack buffer into `buffer` (of `buffer_size` bytes, zero-filled by the caller).
    // True when some type produced packs. Text beyond one block's 253 text packs is cut.
    bool BuildPacks(BYTE* buffer, int buffer_size = kCDTextBufferSize);

    std::vector<std::string> Titles, Performers, Songwriters, Composers, Arrangers, Messages;
    int TrackCount = 0;
    bool HasText = false;
    // Where the pack dump goes when the global setting `Developer` is on; empty for none.
    std::string DumpFile;

private:
    static void Set(std::vector<std::string>& list, int index, const std::string& text);
    std::string Get(const std::vector<std::string>& list, int index) const;
};

// Wide text to the packs' 8-bit text and back.
std::string ToPackText(std::u16string_view text);
std::u16string FromPackText(std::string_view text);

}  // namespace fw::disc
