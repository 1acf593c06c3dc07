/*
 * Covers how a capture set writes itself as XML and reads such text back. Writing takes the
 * available parameters and nests them in groups. Reading parses the whole document before it sets
 * anything, then passes over entries that the parameters refuse. Since one parameter's value can
 * change what another allows, the tests look at the state of the set after the read and not only
 * at its result.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "capture/framework/capture_params.h"
#include "capture/framework/framework_param_set.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::capture {
namespace {

using testing::FrameworkParamSet;
using testing::UnpackingHost;

TEST(ParamXml, WritesTheAvailableParametersInGroups) {
    UnpackingHost host;
    FrameworkParamSet set(&host);
    const std::string text = set.WriteXmlText();
    // With start position 0, rfind can match only at the beginning, so this is a prefix check.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\n<ParameterSet xmlns:xsi=", 0), 0u) << text;
    EXPECT_NE(text.find("\n\t<VideoStandard>NTSC</VideoStandard>\n\t<MuxFormat>AVI</MuxFormat>"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\n\t<Video>\n\t\t<EncodingFormat>MJPEG</EncodingFormat>"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t<Resolution>720x480</Resolution>"), std::string::npos);
    // 48000 samples times 16 bits times 2 channels is 1536000; the set was built with an audio
    // bitrate of 224000.
    EXPECT_NE(text.find("\t\t<Bitrate>1536000</Bitrate>"), std::string::npos);
    // Unavailable parameters are left out together with their group, so an AVI set has no empty
    // GopDetails element.
    EXPECT_EQ(text.find("GopDetails"), std::string::npos);
    EXPECT_EQ(text.find("MuxBitrate"), std::string::npos);
    EXPECT_NE(text.find("\n\t<Tuner>\n\t\t<ModeMask>0</ModeMask>\n\t</Tuner>\n</ParameterSet>\n"), std::string::npos)
        << text;

    set.MuxFormat()->SetValue(kMuxMpeg2Program, true);
    const std::string mpeg = set.WriteXmlText();
    // Three tabs before Length: the group sits one level inside Video.
    const auto gop = mpeg.find("\n\t\t<GopDetails>\n\t\t\t<Length>");
    ASSERT_NE(gop, std::string::npos) << mpeg;
    EXPECT_LT(gop, mpeg.find("\n\t</Video>"));
    EXPECT_GT(gop, mpeg.find("<SceneDetection>"));  // the last group of the video
}

TEST(ParamXml, AWrittenSetIsValidXmlThatReadsBack) {
    UnpackingHost host;
    FrameworkParamSet source(&host);
    // These values differ from the ones a fresh set starts with (NTSC, AVI, 6000000), so the copy
    // can match only if reading really changes it.
    source.VideoStandard()->SetValue(kPal, true);
    source.MuxFormat()->SetValue(kMuxMpeg2Program, true);
    source.RateControl()->SetValue(kVbr, true);
    source.VideoBitrate()->SetValue(4000000, true);
    const std::string text = source.WriteXmlText();

    const std::string path = (test::ProcessHome().MakeFolder("xml") / "set.xml").string();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // xmllint opens it.
    std::ofstream(path, std::ios::binary) << text;
    const auto lint = test::RunTool({"xmllint", "--noout", path});
    EXPECT_EQ(lint.exit_code, 0) << lint.output;

    FrameworkParamSet copy(&host);
    ASSERT_EQ(copy.ReadXmlText(text), S_OK);
    // Goes through the set's parameters and not just the written ones. An unavailable parameter is
    // not in the text, so its twin has to arrive at the same state through the dependencies.
    for (const CParamBase* parameter : source.Parameters()) {
        const CParamBase* twin = copy.FindParameter(parameter->Id());
        EXPECT_EQ(twin->Value(), parameter->Value()) << GuidToString(parameter->Id());
        EXPECT_EQ(twin->IsAvailable(), parameter->IsAvailable());
    }
}

TEST(ParamXml, ReadsInListOrderAndSkipsWhatIsRefused) {
    UnpackingHost host;
    FrameworkParamSet set(&host);
    // The odd root name, the unused namespace, the comment, the bare carriage returns and the
    // unknown element must not fail the read.
    const std::string document =
        "<Anything xmlns:q='x'>\r<!-- a comment -->\r<MuxFormat>MPEG2 PS</MuxFormat>\r"
        "<VideoStandard>PAL</VideoStandard><Unknown>1</Unknown>\r"
        "<Video><EncodingFormat>MPEG1</EncodingFormat><FrameRate>29.97</FrameRate>"
        "<Bitrate>6000000 bps</Bitrate><PeakBitrate>abc</PeakBitrate></Video></Anything>";
    ASSERT_EQ(set.ReadXmlText(document), S_OK);
    EXPECT_EQ(set.MuxFormat()->Value(), kMuxMpeg2Program);
    EXPECT_EQ(set.VideoStandard()->Value(), kPal);
    // MPEG1 does not take hold in an MPEG2 PS file, and the read still returns S_OK.
    EXPECT_EQ(set.VideoEncodingFormat()->Value(), kVideoMpeg2);
    EXPECT_EQ(set.FrameRate()->Value(), 2);
    EXPECT_EQ(set.VideoBitrate()->Value(), 6000000);
}

TEST(ParamXml, ADocumentThatDoesNotParseChangesNothing) {
    UnpackingHost host;
    FrameworkParamSet set(&host);
    const std::string before = set.WriteXmlText();
    // An unclosed root, an empty text, crossed tags and bare text. The first contains a complete
    // MuxFormat element, which shows that nothing is applied until the whole document has parsed.
    for (const char* broken : {"<ParameterSet><MuxFormat>MPEG2 PS</MuxFormat>", "", "<a><b></a>", "MuxFormat"}) {
        const HRESULT hr = set.ReadXmlText(broken);
        EXPECT_TRUE(FAILED(hr)) << broken;
        // The mask drops the low 12 bits, which may differ from one parse error to the next.
        EXPECT_EQ(hr & static_cast<HRESULT>(0xFFFFF000), kXmlParseErrorBase) << broken;
    }
    EXPECT_EQ(set.WriteXmlText(), before);
}

}  // namespace
}  // namespace fw::capture

namespace fw::capture {
namespace {

// The prefilter switch travels in the video group as "false" or "true", as the Video CD profiles set it.
TEST(ParamXml, ThePrefilterSwitchIsWrittenAndReadByName) {
    // Two parameters are enough here, and they get by without a host.
    class PrefilterSet : public CCaptureParamSet {
    public:
        PrefilterSet() : CCaptureParamSet(nullptr) {
            AddParameter(Install(kVideoStandard, std::make_unique<CVideoStandardParam>(this, kNtsc)));
            AddParameter(Install(kPrefilter, std::make_unique<CPrefilterParam>(this, 0)));
            FinishConstruction();
        }
    };
    PrefilterSet set;
    EXPECT_NE(set.WriteXmlText().find("\n\t<Video>\n\t\t<Prefilter>false</Prefilter>\n\t</Video>"), std::string::npos)
        << set.WriteXmlText();
    ASSERT_EQ(set.ReadXmlText("<P><Video><Prefilter>true</Prefilter></Video></P>"), S_OK);
    EXPECT_EQ(set.Prefilter()->Value(), 1);
    EXPECT_EQ(set.Prefilter()->Id(), PRMID_Prefilter);
    // The switch takes no third value; the refused write leaves the 1 that was read.
    EXPECT_EQ(set.Prefilter()->SetValue(2, true), E_FAIL);
    EXPECT_EQ(set.Prefilter()->Value(), 1);
}

}  // namespace
}  // namespace fw::capture
