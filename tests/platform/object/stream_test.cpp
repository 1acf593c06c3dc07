/*
 * Checks movable global memory and the objects that build on it or sit beside it: streams over a
 * memory block, an in-memory property bag, and monikers that create an object and load it from
 * such a bag. The stream tests look at the data both through the stream and through the underlying
 * handle. The moniker test needs its class registered first, since binding creates the object by
 * class ID and then hands it the bag.
 */
#include "platform/object/stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/object/class_factory.h"
#include "platform/object/com_ptr.h"
#include "platform/object/memory.h"
#include "platform/object/module.h"
#include "platform/object/moniker.h"
#include "platform/object/persist.h"

namespace {

LARGE_INTEGER Offset(LONGLONG value) {
    return LARGE_INTEGER{value};
}

// A block that an object made before the first block frees as the program ends (a picture in a
// cache that lives as long as the program): it is freed, not taken for a stale handle.
void AllocateAndExitWithAnOwnerMadeFirst() {
    struct Owner {
        HGLOBAL block = nullptr;
        ~Owner() {
            // Exit code 3 means that the free was refused and 2 that the allocation failed. _Exit
            // is used because calling exit again while the program is already ending is undefined.
            if (GlobalFree(block) != nullptr) std::_Exit(3);
        }
    };
    // Statics are destroyed in reverse order of construction. The owner is built before the first
    // allocation, so its destructor runs after those of any statics which that allocation creates.
    static Owner owner;
    owner.block = GlobalAlloc(GMEM_MOVEABLE, 64);
    if (!owner.block) std::_Exit(2);
    std::exit(0);
}

TEST(GlobalMemoryDeathTest, ABlockFreedAsTheProgramEndsIsFreed) {
    // The threadsafe style runs the test program afresh for the child, so no earlier test has
    // allocated a block before the owner exists.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AllocateAndExitWithAnOwnerMadeFirst(), ::testing::ExitedWithCode(0), "");
}

TEST(GlobalMemory, SizeIsExactAndSurvivesGrowth) {
    HGLOBAL block = GlobalAlloc(GHND, 37);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 37u);
    auto* data = static_cast<BYTE*>(GlobalLock(block));
    EXPECT_EQ(data[36], 0);
    data[0] = 0x5A;
    GlobalUnlock(block);
    // Growth keeps the handle but may move the memory, which is why the block is unlocked before
    // and locked again after to get a new pointer.
    ASSERT_EQ(GlobalReAlloc(block, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT), block);
    EXPECT_EQ(GlobalSize(block), 100000u);
    data = static_cast<BYTE*>(GlobalLock(block));
    EXPECT_EQ(data[0], 0x5A);
    EXPECT_EQ(data[99999], 0);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
    // A freed handle is refused, not followed.
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalLock(block), nullptr);
}

TEST(HGlobalStream, WritesReadsSeeksAndReportsTheEnd) {
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ULONG done = 0;
    ASSERT_EQ(stream->Write("hello world", 11, &done), S_OK);
    EXPECT_EQ(done, 11u);
    ULARGE_INTEGER at{};
    // Five back from the end of 11 bytes is position 6, the start of "world".
    ASSERT_EQ(stream->Seek(Offset(-5), STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, 6u);
    char text[16] = {};
    // Only 5 of the 16 bytes asked for remain, so the short read reports S_FALSE and the true
    // count.
    EXPECT_EQ(stream->Read(text, 16, &done), S_FALSE);
    EXPECT_EQ(done, 5u);
    EXPECT_STREQ(text, "world");
    EXPECT_NE(stream->Seek(Offset(-1), STREAM_SEEK_SET, &at), S_OK);

    // Writing beyond the end grows the block with zeros between.
    ASSERT_EQ(stream->Seek(Offset(20), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(stream->Write("!", 1, nullptr), S_OK);
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 21u);
    EXPECT_EQ(stat.type, STGTY_STREAM);

    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(stream.Get(), &block), S_OK);
    EXPECT_EQ(GlobalSize(block), 21u);
    const auto* data = static_cast<const BYTE*>(GlobalLock(block));
    // The expected bytes are 11 of text, 9 zeros for positions 11 to 19, and the mark at 20. A
    // string comparison would stop at the first zero, so memcmp covers all 21.
    EXPECT_EQ(std::memcmp(data, "hello world\0\0\0\0\0\0\0\0\0!", 21), 0);
    GlobalUnlock(block);
}

TEST(HGlobalStream, ClonesShareTheBlockButNotThePosition) {
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(stream->Write("abcdef", 6, nullptr), S_OK);
    ComPtr<IStream> clone;
    ASSERT_EQ(stream->Clone(&clone), S_OK);
    // The clone must keep the shared block alive after the first stream lets go of it.
    stream.Reset();
    ASSERT_EQ(clone->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
    ComPtr<IStream> copy;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &copy), S_OK);
    ULARGE_INTEGER read{}, written{};
    ASSERT_EQ(clone->CopyTo(copy.Get(), ULARGE_INTEGER{4}, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 4u);
    EXPECT_EQ(written.QuadPart, 4u);
    char text[5] = {};
    // CopyTo leaves the target positioned after the four written bytes, so it is rewound before
    // reading.
    copy->Seek(Offset(0), STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(copy->Read(text, 4, nullptr), S_OK);
    EXPECT_STREQ(text, "abcd");
}

TEST(HGlobalStream, ForeignStreamsHaveNoBlock) {
    // The variable's own address serves as a handle that is not null and that GlobalAlloc did not
    // return.
    HGLOBAL block = reinterpret_cast<HGLOBAL>(&block);
    EXPECT_EQ(CreateStreamOnHGlobal(block, FALSE, nullptr), E_INVALIDARG);
    IStream* stream = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), E_INVALIDARG);
}

TEST(PropertyBag, ReadsBackWhatWasWrittenInTheWantedType) {
    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(fw::CreateMemoryPropertyBag(&bag), S_OK);
    // The number 0x600000 is 6291456 in decimal, the text expected below.
    COleVariant name("Camera"), merit(LONG{0x600000});
    ASSERT_EQ(bag->Write(u"FriendlyName", &name), S_OK);
    ASSERT_EQ(bag->Write(u"Merit", &merit), S_OK);

    COleVariant got;
    // Names match without regard to case, and an empty variant receives the value in its stored
    // type.
    ASSERT_EQ(bag->Read(u"friendlyname", &got, nullptr), S_OK);
    EXPECT_TRUE(got == name);
    COleVariant as_text;
    // The type set before the call tells the bag what to convert to.
    as_text.vt = VT_BSTR;
    ASSERT_EQ(bag->Read(u"Merit", &as_text, nullptr), S_OK);
    EXPECT_EQ(fw::BstrToUtf8(as_text.bstrVal), "6291456");
    COleVariant missing;
    EXPECT_EQ(bag->Read(u"DevicePath", &missing, nullptr), E_INVALIDARG);

    COleVariant replaced("Other");
    // Writing under a name that differs only in case replaces the old entry.
    ASSERT_EQ(bag->Write(u"FRIENDLYNAME", &replaced), S_OK);
    ASSERT_EQ(bag->Read(u"FriendlyName", &got, nullptr), S_OK);
    EXPECT_TRUE(got == replaced);
}

// An object that loads itself from a property bag, for the moniker test.
class Device final : public fw::ComObject<IPersistPropertyBag> {
public:
    HRESULT GetClassID(CLSID* clsid) override {
        *clsid = GUID_NULL;
        return S_OK;
    }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog* log) override {
        COleVariant path;
        // The path variant goes in empty, so no conversion is asked for. Reading bstrVal is right
        // because the moniker test stores text under this name.
        const HRESULT hr = bag->Read(u"DevicePath", &path, log);
        if (SUCCEEDED(hr))
            loaded_path = fw::BstrToUtf8(path.bstrVal);
        return hr;
    }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }
    std::string loaded_path;
};

constexpr CLSID kDeviceClass = fw::MakeGuid("{2C4D6E8F-1A3B-4C5D-8E9F-0A1B2C3D4E5F}");
constexpr fw::ClassEntry kDeviceClasses[] = {{kDeviceClass, "Device", fw::CreatePlain<Device>}};
constexpr fw::ModuleRecord kDeviceModule{"device.ax", kDeviceClasses, {}};

TEST(Moniker, BindsByCreatingTheClassAndLoadingItFromItsBag) {
    // Registration must come before binding, which finds the creating function through the class
    // table. The entry is removed at the end so that it does not outlast the test.
    fw::RegisterModule(kDeviceModule);
    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(fw::CreateMemoryPropertyBag(&bag), S_OK);
    COleVariant path("/dev/video0");
    bag->Write(u"DevicePath", &path);

    ComPtr<IMoniker> moniker;
    ASSERT_EQ(fw::CreateClassMoniker(u"@device:video0", kDeviceClass, bag.Get(), &moniker), S_OK);
    ComPtr<IPersistPropertyBag> device;
    ASSERT_EQ(
        moniker->BindToObject(nullptr, nullptr, IPersistPropertyBag::kIid, device.ReleaseAndGetVoidAddress()),
        S_OK);
    // The cast holds because kDeviceClass is registered with a function that creates a Device.
    EXPECT_EQ(static_cast<Device*>(device.Get())->loaded_path, "/dev/video0");

    ComPtr<IPropertyBag> storage;
    ASSERT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, storage.ReleaseAndGetVoidAddress()),
              S_OK);
    // Binding to storage returns the very bag given at creation, not a copy.
    EXPECT_EQ(storage.Get(), bag.Get());
    LPOLESTR name = nullptr;
    ASSERT_EQ(moniker->GetDisplayName(nullptr, nullptr, &name), S_OK);
    EXPECT_EQ(std::u16string(name), u"@device:video0");
    CoTaskMemFree(name);

    ComPtr<IEnumMoniker> list;
    ASSERT_EQ(fw::CreateMonikerEnumerator({moniker, moniker}, &list), S_OK);
    IMoniker* got[3] = {};
    ULONG fetched = 0;
    // The list holds the same moniker twice, so asking for three yields two, each with a reference
    // to release.
    EXPECT_EQ(list->Next(3, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(got[0]->IsEqual(moniker.Get()), S_OK);
    got[0]->Release();
    got[1]->Release();
    EXPECT_EQ(list->Next(1, got, nullptr), S_FALSE);
    list->Reset();
    // After Reset, skipping two lands exactly on the end and succeeds; one more has nothing to
    // pass over.
    EXPECT_EQ(list->Skip(2), S_OK);
    EXPECT_EQ(list->Skip(1), S_FALSE);
    fw::UnregisterModule(kDeviceModule);
}

}  // namespace
