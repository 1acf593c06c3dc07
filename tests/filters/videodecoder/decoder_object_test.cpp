// The decoder object as clients reach it: by class id, through IDecoder and by dispatch id.
#include <gtest/gtest.h>

#include "common/interfaces/video_decoder.h"
#include "filters/videodecoder/coded_pictures.h"
#include "filters/videodecoder/decoder.h"
#include "filters/videodecoder/stream_fixtures.h"
#include "platform/object/com_ptr.h"
#include "platform/object/module.h"
#include "platform/system/registry.h"

namespace fw::videodecoder::test {
namespace {

// These tests create the decoder by class id and drive it through its COM interfaces, then check
// its registry entries. Decoding reports in two places: the return value tells whether the call
// itself was acceptable, while the `result` out parameter tells whether decoding worked. A start
// call has to come before next-picture calls, and after DeInit the object again answers E_FAIL in
// `result`. The registration test writes keys under HKEY_CLASSES_ROOT and removes them again at
// its end.
ComPtr<IDecoder> CreateDecoder() {
    ComPtr<IDecoder> decoder;
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed creation is
    // recorded and an empty pointer is returned.
    EXPECT_EQ(CoCreateInstance(CLSID_Decoder, nullptr, CLSCTX_INPROC_SERVER, IID_IDecoder,
                               decoder.ReleaseAndGetVoidAddress()),
              S_OK);
    return decoder;
}

TEST(DecoderObject, IsCreatedByClassIdAndAnswersItsInterfaces) {
    // Starting from IUnknown makes the later queries exercise the object's own interface lookup.
    ComPtr<IUnknown> unknown;
    ASSERT_EQ(CoCreateInstance(CLSID_Decoder, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               unknown.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<IDecoder> decoder;
    EXPECT_EQ(Query(unknown.Get(), decoder.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(Query(unknown.Get(), dispatch.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(FindModule("videodecoderlib.dll"), &VideoDecoderModule());
    EXPECT_EQ(decoder->Init(), S_OK);
}

TEST(DecoderObject, ReportsTheOutcomeThroughItsOutParameters) {
    ComPtr<IDecoder> decoder = CreateDecoder();
    // Both start at 5, a value no check expects, so stale contents cannot pass for an answer.
    LONG consumed = 5, result = 5;
    BYTE data[8] = {0, 0, 1, 0, 0, 0, 0, 0};
    // A next-picture call before any start: E_FAIL and -1, and still S_OK as the return value.
    EXPECT_EQ(decoder->Decode(kDecodeNextPicture, data, 8, nullptr, 3, 2, &consumed, &result), S_OK);
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(consumed, -1);
    // A missing out pointer is a fault of the call, so it shows in the return value.
    EXPECT_EQ(decoder->Decode(kDecodeNextPicture, data, 8, nullptr, 3, 2, nullptr, &result), E_POINTER);

    const Fixture fixture = MakeFixture("object", 352, 288, 4, "-c:v mpeg2video -b:v 2M -bf 0");
    const auto stream = ReadFile(fixture.stream);
    const auto units = SplitCodedPictures(stream);
    EXPECT_EQ(decoder->SetOutputFormat(1, kDecoderYuy2), S_OK);
    EXPECT_EQ(decoder->SetupHeight(12345), S_OK);  // changes nothing
    // A quarter picture takes 176 * 144 * 2 = 50688 bytes; the 16 after it are a guard.
    std::vector<BYTE> quarter(176 * 144 * 2 + 16, 0xEE);
    ASSERT_EQ(decoder->Decode(kDecodeStartWithPicture, const_cast<BYTE*>(units[0].data()),
                              static_cast<LONG>(units[0].size()), quarter.data(), 3, 2, &consumed, &result),
              S_OK);
    EXPECT_EQ(result, S_OK);
    EXPECT_GT(consumed, 0);
    ASSERT_EQ(decoder->Decode(kDecodeNextPicture, const_cast<BYTE*>(units[1].data()),
                              static_cast<LONG>(units[1].size()), quarter.data(), 3, 2, &consumed, &result),
              S_OK);
    EXPECT_EQ(result, S_OK);
    // Half width and half height of YUY2: exactly 176 x 144 pixels, nothing after.
    EXPECT_NE(quarter[176 * 144 * 2 - 1], 0xEE);
    EXPECT_EQ(quarter[176 * 144 * 2], 0xEE);
    EXPECT_EQ(decoder->DeInit(), S_OK);
    EXPECT_EQ(decoder->Decode(kDecodeFlush, nullptr, 0, quarter.data(), 3, 2, &consumed, &result), S_OK);
    // `result` last held S_OK, so E_FAIL was set by this flush.
    EXPECT_EQ(result, E_FAIL);
}

TEST(DecoderObject, TakesLateBoundCallsByName) {
    ComPtr<IDecoder> decoder = CreateDecoder();
    // The lower-case spelling checks that names are matched without regard to case. The array is
    // writable because LPOLESTR points to non-const characters.
    char16_t name[] = u"setoutputformat";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(decoder->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 6);
    VARIANT args[2] = {};
    args[0].vt = VT_I4;  // last argument first: lPixelFormat
    args[0].lVal = kDecoderRgb32;
    args[1].vt = VT_I4;
    args[1].lVal = 0;
    DISPPARAMS params{args, nullptr, 2, 0};
    EXPECT_EQ(decoder->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    // The cast is valid only because the class id creates a Decoder in this process, with no proxy
    // between.
    auto* object = static_cast<Decoder*>(decoder.Get());
    EXPECT_EQ(object->Engine()->OutputFormat(), kDecoderRgb32);
    // The same arguments with a count of one must be refused, not read as a shorter call.
    params.cArgs = 1;
    EXPECT_EQ(decoder->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    char16_t unknown_name[] = u"Encode";
    names[0] = unknown_name;
    EXPECT_EQ(decoder->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

// Reads a text value under HKEY_CLASSES_ROOT, the key's default one when `value` is null. The two
// fallback texts keep an absent key apart from a key whose value cannot be read.
std::string DefaultText(const std::string& path, const char* value = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != static_cast<LONG>(ERROR_SUCCESS)) {
        return "(missing)";
    }
    // Zero filling ends the text even if a short value was stored without its terminator.
    char text[256] = {};
    DWORD size = sizeof(text);
    const LONG result = RegQueryValueEx(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return result == static_cast<LONG>(ERROR_SUCCESS) ? std::string(text) : "(no value)";
}

TEST(DecoderObject, RegistersAndUnregistersItsKeys) {
    using Entry = HRESULT (*)();
    const auto entry = [](const char* name) {
        return reinterpret_cast<Entry>(FindEntry(VideoDecoderModule(), name));
    };
    ASSERT_EQ(entry("DllRegisterServer")(), S_OK);
    const std::string clsid = "CLSID\\{ABDE1B7C-E4C1-4821-9F47-572CBA4B9CDB}";
    EXPECT_EQ(DefaultText("VideoDecoderLib.Decoder.2"), "Decoder Class");
    EXPECT_EQ(DefaultText("VideoDecoderLib.Decoder.2\\CLSID"), "{ABDE1B7C-E4C1-4821-9F47-572CBA4B9CDB}");
    EXPECT_EQ(DefaultText("VideoDecoderLib.Decoder.2\\CurVer"), "VideoDecoderLib.Decoder.2");
    EXPECT_EQ(DefaultText(clsid), "Decoder Class");
    EXPECT_EQ(DefaultText(clsid + "\\ProgID"), "VideoDecoderLib.Decoder.2");
    EXPECT_EQ(DefaultText(clsid + "\\VersionIndependentProgID"), "VideoDecoderLib.Decoder.2");
    EXPECT_EQ(DefaultText(clsid + "\\InprocServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(DefaultText(clsid + "\\TypeLib"), "{ABDE1B7B-E4C1-4821-9F47-572CBA4B9CDB}");
    // Only the key's presence matters, so "(no value)" passes as well.
    EXPECT_NE(DefaultText(clsid + "\\Programmable"), "(missing)");
    EXPECT_EQ(DefaultText("TypeLib\\{ABDE1B7B-E4C1-4821-9F47-572CBA4B9CDB}\\2.0"), "VideoDecoderLib 2.0 Type Library");
    ASSERT_EQ(entry("DllUnregisterServer")(), S_OK);
    EXPECT_EQ(DefaultText(clsid), "(missing)");
    EXPECT_EQ(DefaultText("VideoDecoderLib.Decoder.2"), "(missing)");
    // Unregistering again must succeed although the keys are already gone.
    EXPECT_EQ(entry("DllUnregisterServer")(), S_OK);
}

}  // namespace
}  // namespace fw::videodecoder::test
