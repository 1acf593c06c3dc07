/*
 * Declares the binary contract between the content library and its clients: abstract COM
 * interfaces with their identifiers, failure codes, notification codes and class identifiers. A
 * client starts at IDiscContentAPI, takes the IDiscProjects list from it, gets an IDiscProject by
 * opening, making or importing one, and adds tracks to it by kind. A new track comes back as
 * IProjectTrack; what is special to its kind is reached with QueryInterface, for example
 * ICustomTrack or IReservedTrack. The order of the methods, their signatures and the identifiers
 * are the contract itself, so changing one of them breaks clients that are already built.
 */
#pragma once

// The content library's interfaces: the root object and its settings, the list of disc projects,
// a project and its summary, the tracks of every kind, and the observers that clients advise on
// projects and tracks. Methods stand in slot order; every method returns an HRESULT, and a
// failure carries the access layer's error information. Text travels as BSTR; index lists travel
// as vectors of 32-bit integers (an empty list stands for none), as in the access layer.

#include <vector>

#include "disc/access/disc_interfaces.h"
#include "platform/object/stream.h"
#include "platform/object/variant.h"

namespace fw::disc::content {

// Declared ahead because the interfaces below only pass pointers to these types. Code that calls
// through an IFileSystemFolder or uses a TProjectItem needs the full definition from elsewhere.
class TProjectItem;
struct IDiscProject;
struct IDiscProjectInfo;
struct IProjectTrack;
struct IFileSystemFolder;

// The content library's own failures: facility 0x520.
inline constexpr HRESULT kContentFailureBase = static_cast<HRESULT>(0x85200000u);
// These codes fit in the low 16 bits and are positive, so taken alone as an HRESULT they would
// count as success. Joined with kContentFailureBase they become failures: 0x85200000 with 0x2501
// gives 0x85202501.
inline constexpr LONG kErrTooManyTracks = 0x2501;
inline constexpr LONG kErrBuildFailed = 0x2502;
inline constexpr int kMaxTracks = 100;

// Notification codes of projects and tracks.
inline constexpr LONG kNotifyTrackList = 20;
inline constexpr LONG kNotifyTrackMoved = 21;
inline constexpr LONG kNotifySize = 30;
inline constexpr LONG kNotifyDestroyed = 40;

// Inside the library: from an interface to the object behind it.
struct IProjectItemObject : IUnknown {
    // The identifier that QueryInterface compares against. Each interface carries its own as a
    // static constant, which takes no slot in the method table.
    static constexpr IID kIid = MakeGuid("{8FD608FF-899E-4A28-B8EE-14595C3FD752}");
    // Hands out a pointer to a C++ class, so caller and library must agree on the class layout.
    // That holds inside the library but not across separately built modules.
    virtual HRESULT GetObject(TProjectItem** object) = 0;
};

// Implemented by clients.
struct IProjectItemObserver : IUnknown {
    static constexpr IID kIid = MakeGuid("{3C0F5C2E-9B8A-4E61-A7D4-5E2B8C1F0A93}");
    // The sender arrives as a bare IUnknown, so an observer asks it with QueryInterface for the
    // project or track interface it needs rather than casting the pointer.
    virtual HRESULT Changed(IUnknown* sender, LONG kind, LONG code) = 0;
    // Unlike Changed, this call brings an answer back: handled and result are separate from the
    // returned HRESULT, so a call that succeeds does not by itself mean that the query was
    // handled.
    virtual HRESULT Query(IUnknown* sender, LONG kind, LONG code, const VARIANT& params, VARIANT* responses,
                          VARIANT_BOOL* handled, LONG* result) = 0;
};

struct IProjectItem : IUnknown {
    static constexpr IID kIid = MakeGuid("{E29CD2CE-9A76-4C9D-B39A-ADB87234855F}");
    // There is no cookie: Unadvise names the observer by its pointer. A client therefore has to
    // keep the pointer it advised with and pass that one back.
    virtual HRESULT Advise(IProjectItemObserver* observer) = 0;
    virtual HRESULT Unadvise(IProjectItemObserver* observer) = 0;
};

// What tracks have in common whatever their kind. The kind can be read but has no setter here, as
// it is chosen when IDiscProject::AddTrack makes the track.
struct IProjectTrack : IUnknown {
    static constexpr IID kIid = MakeGuid("{639A3D96-4E6D-492F-88E4-61819B01BB8F}");
    virtual HRESULT GetProject(IDiscProject** value) = 0;
    virtual HRESULT GetPostGapLength(LONG* value) = 0;
    virtual HRESULT GetPreGapLength(LONG* value) = 0;
    // The size is 64 bits wide while the gaps are LONG: a LONG ends at 2,147,483,647, which a size
    // in bytes can pass on a large disc.
    virtual HRESULT GetSize(LONGLONG* value) = 0;
    virtual HRESULT GetNumber(LONG* value) = 0;
    virtual HRESULT GetKind(BYTE* value) = 0;
    virtual HRESULT SetPostGapLength(LONG value) = 0;
    virtual HRESULT SetPreGapLength(LONG value) = 0;
    virtual HRESULT SetNumber(LONG number) = 0;
};

struct IDiscProject : IUnknown {
    static constexpr IID kIid = MakeGuid("{7AACFCFC-A272-4287-A3E8-8478EF772352}");
    virtual HRESULT GetProjectType(BYTE* value) = 0;
    virtual HRESULT GetContentKind(BYTE* value) = 0;
    // As with every BSTR handed out through a pointer under COM's rules, the caller owns the
    // string and frees it with SysFreeString.
    virtual HRESULT GetName(BSTR* value) = 0;
    // Takes an index, while DeleteTrack below takes a number, so a value that suits one is not to
    // be assumed valid for the other.
    virtual HRESULT GetTrack(LONG index, IProjectTrack** value) = 0;
    virtual HRESULT GetTrackCount(LONG* value) = 0;
    virtual HRESULT AddTrack(BYTE kind, IProjectTrack** value) = 0;
    // Text going in is a plain pointer to 16-bit characters, so both a literal and a BSTR can be
    // passed, and ownership stays with the caller.
    virtual HRESULT Save(const OLECHAR* file_name) = 0;
    virtual HRESULT SetProjectType(BYTE value) = 0;
    virtual HRESULT SetName(const OLECHAR* value) = 0;
    virtual HRESULT DeleteTrack(LONG number) = 0;
    // The number in the name is the method's place among the interface's own methods. The slot has
    // to stay even if nobody calls it, since removing it would move every later method up by one.
    virtual HRESULT Reserved11(const OLECHAR* text, IUnknown** value) = 0;
    virtual HRESULT Reserved12(const OLECHAR* text, IUnknown** value) = 0;
};

// A read-only summary: there are no setters, and the track counts are split by kind. Reserved2
// keeps the second slot, so GetDataTrackCount stays third.
struct IDiscProjectInfo : IUnknown {
    static constexpr IID kIid = MakeGuid("{C89960D5-7F07-48A9-BABA-F22B2CF0D9D3}");
    virtual HRESULT GetAudioTrackCount(LONG* value) = 0;
    virtual HRESULT Reserved2(LONG* value) = 0;
    virtual HRESULT GetDataTrackCount(LONG* value) = 0;
    virtual HRESULT GetOtherTrackCount(LONG* value) = 0;
    virtual HRESULT GetReservedValue(LONGLONG* value) = 0;
    // A VARIANT_BOOL is a 16-bit value whose true is -1, not 1. Compare it with VARIANT_FALSE, as
    // the settings object does, rather than with 1.
    virtual HRESULT GetIsComplete(VARIANT_BOOL* value) = 0;
    virtual HRESULT GetProjectType(BYTE* value) = 0;
    virtual HRESULT GetTitle(BSTR* value) = 0;
};

struct IDiscProjects : IUnknown {
    static constexpr IID kIid = MakeGuid("{EC047A89-734D-49EF-BD15-D34B1BA0E184}");
    // The methods that give a project write an interface pointer through their last argument. By
    // COM's rules that pointer carries a reference which the caller has to release.
    virtual HRESULT OpenProject(const OLECHAR* file_name, IDiscProject** project) = 0;
    virtual HRESULT NewProject(BYTE project_type, IDiscProject** project) = 0;
    virtual HRESULT Item(LONG index, IDiscProject** project) = 0;
    virtual HRESULT Count(LONG* value) = 0;
    virtual HRESULT ImportDisc(IDisc* disc, IDiscProject** project) = 0;
    // Takes the address of the caller's pointer, not the pointer itself, so the call is able to
    // change that variable. Pass a real variable and do not rely on its old value afterwards.
    virtual HRESULT RemoveProject(IDiscProject** project) = 0;
    // Gives a summary object instead of an IDiscProject, so the caller gets counts, title and type
    // but nothing through which tracks could be edited.
    virtual HRESULT ReadProjectInfo(const OLECHAR* file_name, IDiscProjectInfo** info) = 0;
};

struct IRuvolaSettings : IUnknown {
    static constexpr IID kIid = MakeGuid("{58FAD5F8-5799-4B53-BD4B-FF30E51DF108}");
    // The alternate flag picks which of two paths is meant. The alternate one is answered with an
    // empty string, so a client has to cope with an empty path as well as a folder.
    virtual HRESULT GetTempPath(VARIANT_BOOL alternate, BSTR* path) = 0;
    virtual HRESULT SetTempPath(VARIANT_BOOL alternate, const OLECHAR* path) = 0;
    virtual HRESULT GetOption(SHORT* value) = 0;
    virtual HRESULT SetOption(SHORT value) = 0;
};

struct IDiscContentAPI : IUnknown {
    static constexpr IID kIid = MakeGuid("{2B53FE7F-472A-4610-90FB-A7197FB2A516}");
    // Both getters hand out objects that are shared by all root objects of the process, so what
    // one client changes there is seen by the others.
    virtual HRESULT GetProjects(IDiscProjects** value) = 0;
    virtual HRESULT GetSettings(IRuvolaSettings** value) = 0;
};

struct IProjectImageTrack : IUnknown {
    static constexpr IID kIid = MakeGuid("{21E117B2-BA22-4612-8CEC-EE3A003BA09C}");
    // Empty for none.
    virtual HRESULT GetIndices(std::vector<LONG>* value) = 0;
    // From here on the slots follow no alphabetical or paired order; GetFlagD stands before
    // GetFlagC, for instance. Sorting them would send calls from existing clients to the wrong
    // method.
    virtual HRESULT GetLeadInLength(LONG* value) = 0;
    virtual HRESULT GetFileName(BSTR* value) = 0;
    virtual HRESULT GetDataSize(LONGLONG* value) = 0;
    virtual HRESULT GetStartOffset(LONGLONG* value) = 0;
    virtual HRESULT GetVideoMode(LONG* value) = 0;
    virtual HRESULT GetISRCText(BSTR* value) = 0;
    virtual HRESULT GetFlagD(VARIANT_BOOL* value) = 0;
    virtual HRESULT GetFlagC(VARIANT_BOOL* value) = 0;
    virtual HRESULT GetLeadOutLength(LONG* value) = 0;
    virtual HRESULT GetSectorMode(LONG* value) = 0;
    virtual HRESULT GetUserValue(LONG* value) = 0;
    virtual HRESULT SetIndices(const std::vector<LONG>& value) = 0;
    // Has no matching getter in this interface. A client that needs the bits later has to remember
    // what it set.
    virtual HRESULT SetControlBits(LONG value) = 0;
    virtual HRESULT SetLeadInLength(LONG value) = 0;
    virtual HRESULT SetFileName(const OLECHAR* value) = 0;
    virtual HRESULT SetDataSize(LONGLONG value) = 0;
    virtual HRESULT SetStartOffset(LONGLONG value) = 0;
    virtual HRESULT SetVideoMode(LONG value) = 0;
    virtual HRESULT SetISRCText(const OLECHAR* value) = 0;
    virtual HRESULT SetFlagD(VARIANT_BOOL value) = 0;
    virtual HRESULT SetFlagC(VARIANT_BOOL value) = 0;
    virtual HRESULT SetLeadOutLength(LONG value) = 0;
    virtual HRESULT SetSectorMode(LONG value) = 0;
    virtual HRESULT SetUserValue(LONG value) = 0;
};

struct IProjectAudioTrack : IUnknown {
    static constexpr IID kIid = MakeGuid("{0B30008B-F58E-4BF2-A1E8-FBB4074E2283}");
    virtual HRESULT GetAudioValue(LONG* value) = 0;
    virtual HRESULT GetFileName(BSTR* value) = 0;
    virtual HRESULT SetFileName(const OLECHAR* value) = 0;
};

struct ICustomTrack : IUnknown {
    static constexpr IID kIid = MakeGuid("{74D0B95A-505E-4125-9F83-D1A057AD450E}");
    // A custom track without a stream answers success with a null pointer, so test the pointer and
    // not just the HRESULT. A stream that is returned has its own reference for the caller to
    // release.
    virtual HRESULT GetStream(IStream** value) = 0;
    virtual HRESULT SetStream(IStream* value) = 0;
    virtual HRESULT GetSectorMode(LONG* value) = 0;
    // Setting the mode also changes the sector size the track works with, and through it the
    // length in sectors that the track reports.
    virtual HRESULT SetSectorMode(LONG value) = 0;
    virtual HRESULT GetIndices(std::vector<LONG>* value) = 0;
    virtual HRESULT SetIndices(const std::vector<LONG>& value) = 0;
};

// Carries one LONG for the client. TReservedTrack stores it and gives it back unchanged, with no
// range check.
struct IReservedTrack : IUnknown {
    static constexpr IID kIid = MakeGuid("{D7FDF1B9-7E3A-4962-9342-B800349846B3}");
    virtual HRESULT GetReservedValue(LONG* value) = 0;
    virtual HRESULT SetReservedValue(LONG value) = 0;
};

struct ISessionImport : IUnknown {
    static constexpr IID kIid = MakeGuid("{99BB4D93-7749-4C87-A4E2-EA4209D2E55D}");
    virtual HRESULT get_Number(LONG* value) = 0;
    // A DATE is a double counting days from 30 December 1899, with the time of day as the
    // fraction: 1.5 is noon on 31 December 1899.
    virtual HRESULT get_Date(DATE* value) = 0;
    virtual HRESULT get_NextAddress(LONG* value) = 0;
    virtual HRESULT get_Reserved(LONG* value) = 0;
    virtual HRESULT get_VolumeTag(LONG* value) = 0;
    virtual HRESULT get_VolumeName(BSTR* value) = 0;
};

struct IImportList : IUnknown {
    static constexpr IID kIid = MakeGuid("{83441BAE-6E3D-4D06-9C12-C3A6E61F9105}");
    // Indexes start at zero. With a count of 2, indexes 0 and 1 give sessions and index 2 gives
    // null.
    virtual HRESULT get_Count(LONG* value) = 0;
    // Null for an index at or beyond the count.
    virtual HRESULT get_Item(LONG index, ISessionImport** value) = 0;
};

struct IFileSystemSizeInfo : IUnknown {
    static constexpr IID kIid = MakeGuid("{58FDA1DC-873A-404D-8683-ABE603229A6F}");
    virtual HRESULT Calculate(VARIANT_BOOL skip, VARIANT_BOOL* available) = 0;
    virtual HRESULT get_Count(LONG* value) = 0;
    // Returns the three values of one entry in a single call. They are LONG because the unit is
    // sectors: 2,147,483,647 sectors of 2,048 bytes come to nearly 4 TiB, far more than the same
    // type could count in bytes.
    virtual HRESULT GetEntry(LONG index, LONG* start, LONG* sectors, LONG* kind) = 0;
    virtual HRESULT get_TotalSectors(LONG* value) = 0;
};

struct IDataTrack : IUnknown {
    static constexpr IID kIid = MakeGuid("{6317C362-8038-41F7-A584-3AD1C203251D}");
    virtual HRESULT get_VolumeIdentifier(BSTR* value) = 0;
    virtual HRESULT put_VolumeIdentifier(const OLECHAR* value) = 0;
    virtual HRESULT get_SystemIdentifier(BSTR* value) = 0;
    virtual HRESULT put_SystemIdentifier(const OLECHAR* value) = 0;
    virtual HRESULT get_VolumeSetIdentifier(BSTR* value) = 0;
    virtual HRESULT put_VolumeSetIdentifier(const OLECHAR* value) = 0;
    virtual HRESULT get_PublisherIdentifier(BSTR* value) = 0;
    virtual HRESULT put_PublisherIdentifier(const OLECHAR* value) = 0;
    virtual HRESULT get_ApplicationIdentifier(BSTR* value) = 0;
    virtual HRESULT put_ApplicationIdentifier(const OLECHAR* value) = 0;
    virtual HRESULT get_CopyrightFileIdentifier(BSTR* value) = 0;
    virtual HRESULT put_CopyrightFileIdentifier(const OLECHAR* value) = 0;
    virtual HRESULT get_BibliographicFileIdentifier(BSTR* value) = 0;
    virtual HRESULT put_BibliographicFileIdentifier(const OLECHAR* value) = 0;
    virtual HRESULT get_AbstractFileIdentifier(BSTR* value) = 0;
    virtual HRESULT put_AbstractFileIdentifier(const OLECHAR* value) = 0;
    // Has no put method beside it; the next slot is held by Reserved18, so the numbering of
    // everything after it stays as it is.
    virtual HRESULT get_ReservedTextB(BSTR* value) = 0;
    virtual HRESULT Reserved18(const OLECHAR* value) = 0;
    virtual HRESULT get_ReservedTextC(BSTR* value) = 0;
    virtual HRESULT put_ReservedTextC(const OLECHAR* value) = 0;
    virtual HRESULT get_BootEmulation(BYTE* value) = 0;
    virtual HRESULT put_BootEmulation(BYTE value) = 0;
    virtual HRESULT get_BootImage(BSTR* value) = 0;
    virtual HRESULT put_BootImage(const OLECHAR* value) = 0;
    virtual HRESULT Reserved25(LONG value) = 0;
    virtual HRESULT Reserved26(LONG value) = 0;
    virtual HRESULT get_DataMode(BYTE* value) = 0;
    virtual HRESULT get_FileSystems(LONG* value) = 0;
    virtual HRESULT get_FixedLength(LONG* value) = 0;
    virtual HRESULT get_RootFolder(IFileSystemFolder** value) = 0;
    // A text of its own, separate from the volume identifier at the top of the interface: each has
    // its own get and put, so a caller that wants both changed makes two calls.
    virtual HRESULT get_VolumeLabel(BSTR* value) = 0;
    virtual HRESULT put_DataMode(BYTE value) = 0;
    virtual HRESULT put_FileSystems(LONG value) = 0;
    virtual HRESULT put_FixedLength(LONG value) = 0;
    virtual HRESULT put_VolumeLabel(const OLECHAR* value) = 0;
    // Reports twice: the HRESULT tells whether the call worked, and result carries a further
    // value. Look at result only when the HRESULT is a success.
    virtual HRESULT ImportSession(IDisc* disc, IDiscTrack* track, LONG mode, LONG* result) = 0;
    virtual HRESULT get_DvdVideoLayout(BYTE* value) = 0;
    virtual HRESULT put_DvdVideoLayout(BYTE value) = 0;
    virtual HRESULT get_Imports(IImportList** value) = 0;
    virtual HRESULT get_IsoNameLevel(BYTE* value) = 0;
    virtual HRESULT put_IsoNameLevel(BYTE value) = 0;
};

// The outside audio reader: any audio file as 44.1 kHz 16-bit stereo CD audio.
struct IAudioReader : IUnknown {
    static constexpr IID kIid = MakeGuid("{83B7690D-0BFD-4F93-BF3C-438FF5935A6E}");
    // Whether the reader knows the file's format (from its first bytes).
    virtual HRESULT CanRead(const OLECHAR* file_name, VARIANT_BOOL* value) = 0;
    // The format of what the files give: rate, channels, bits.
    virtual HRESULT GetOutputFormat(LONG* rate, LONG* channels, LONG* bits) = 0;
    // The word struct in the parameter also declares IAudioFile in this namespace. Without it the
    // name would be unknown here, as the definition follows further down.
    virtual HRESULT OpenFile(const OLECHAR* file_name, struct IAudioFile** file) = 0;
};

// CD audio takes 4 bytes a frame, so 176,400 bytes a second. A file of 10 seconds at 48,000 Hz has
// 480,000 source frames and gives about 441,000 CD frames, or 1,764,000 bytes. The 32 bits of
// CdBytes are enough for roughly 6 hours and 45 minutes.
struct TAudioFileInfo {
    ULONG CdBytes = 0;        // bytes of CD audio the file gives
    LONG SourceRate = 0;      // the file's own sampling rate
    LONG SourceChannels = 0;  // and channels
    LONGLONG SourceFrames = 0;
};

// An open audio file; its IStream gives the CD audio bytes in order.
struct IAudioFile : IUnknown {
    static constexpr IID kIid = MakeGuid("{5F8D2314-1101-4905-A56E-879E848B0F28}");
    virtual HRESULT GetFileName(BSTR* value) = 0;
    virtual HRESULT GetSourceRate(LONG* value) = 0;
    virtual HRESULT GetSourceChannels(LONG* value) = 0;
    // The audio value: the length in milliseconds.
    virtual HRESULT GetAudioValue(LONG* value) = 0;
    virtual HRESULT GetFormatName(BSTR* value) = 0;
    virtual HRESULT Rewind() = 0;
    virtual HRESULT GetInfo(TAudioFileInfo* info) = 0;
};

// Class identifiers.
inline constexpr CLSID CLSID_DiscContentAPI = MakeGuid("{2B53FE7F-472A-4610-90FB-A7197FB2A516}");
// The module creates the same root class for this identifier as for CLSID_DiscContentAPI, so
// either one gives a client the same object type.
inline constexpr CLSID CLSID_APIRoot = MakeGuid("{7E509275-B08C-49B2-9422-B0AF845A3EE8}");
inline constexpr CLSID CLSID_RuvolaSettings = MakeGuid("{58FAD5F8-5799-4B53-BD4B-FF30E51DF108}");
// Not in the module's class table, so DllGetClassObject does not serve it; clients get projects
// through IDiscProjects. A class identifier may equal an interface identifier, as here, because
// the two are looked up in different places.
inline constexpr CLSID CLSID_DiscProject = MakeGuid("{7AACFCFC-A272-4287-A3E8-8478EF772352}");
inline constexpr CLSID CLSID_DestDiscProvider = MakeGuid("{D8084681-CB2E-4C8D-B951-DBF9ABE70C46}");
inline constexpr CLSID CLSID_StatusDisplay = MakeGuid("{29C8C5FA-E37E-4B69-BE2D-2DF897423566}");
inline constexpr CLSID CLSID_AudioReader = MakeGuid("{61A04DD2-C5C8-44A5-8001-14FB85DD994E}");

}  // namespace fw::disc::content
