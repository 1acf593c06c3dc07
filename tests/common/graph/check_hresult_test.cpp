/*
 * Checks the return values and trace text of the two CheckHResult functions, one in fw and one in
 * fw::modules, and the formatting done by Trace and TraceEx. Each test opens a TraceCapture first,
 * then compares or searches what it collected. With the last argument true a failure is thrown as
 * a pointer to a ComException, so the tests catch the pointer and let a unique_ptr own it.
 */
#include "common/graph/check_hresult.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/graph/errors.h"
#include "trace_capture.h"

namespace fw {
namespace {

TEST(CheckHResult, SuccessCodesPassSilently) {
    test::TraceCapture trace;
    for (HRESULT hr : {S_OK, S_FALSE, HRESULT(1), VFW_S_STATE_INTERMEDIATE})
        EXPECT_FALSE(CheckHResult(hr, "X", true));
    EXPECT_EQ("", trace.Text());
}

TEST(CheckHResult, FailureTracesOneLineAndReturnsTrue) {
    test::TraceCapture trace;
    EXPECT_TRUE(CheckHResult(E_FAIL, "SetPositions", false));
    EXPECT_EQ("FAILED 80004005: SetPositions  " + HResultErrorText(E_FAIL) + "\n", trace.Text());
    EXPECT_FALSE(HResultErrorText(E_FAIL).empty());
}

TEST(CheckHResult, FailureWithTheFlagThrowsOperationAndText) {
    test::TraceCapture trace;
    std::unique_ptr<ComException> thrown;
    try {
        CheckHResult(VFW_E_NOT_CONNECTED, "QI IEffectProcess", true);
    } catch (ComException* e) {
        thrown.reset(e);
    }
    // Null if nothing was thrown, so the test has to stop here before the pointer is used.
    ASSERT_TRUE(thrown);
    EXPECT_EQ("QI IEffectProcess", thrown->Operation());
    EXPECT_EQ(HResultErrorText(VFW_E_NOT_CONNECTED), thrown->ErrorText());
    const std::string text = trace.Text();
    // Position 0 proves that the FAILED line comes before the block about the exception.
    EXPECT_EQ(0u, text.find("FAILED 80040209: QI IEffectProcess  "));
    EXPECT_NE(std::string::npos,
              text.find("\n***** Throwing Exception *****\nQI IEffectProcess " + thrown->ErrorText()));
}

TEST(CheckHResult, TheFilterModulesTraceAFailureAsTwoLines) {
    test::TraceCapture trace;
    EXPECT_FALSE(modules::CheckHResult(S_FALSE, "X", true));
    EXPECT_EQ("", trace.Text());
    EXPECT_TRUE(modules::CheckHResult(E_FAIL, "SetPositions", false));
    EXPECT_EQ("FAILED 80004005: SetPositions\n  " + HResultErrorText(E_FAIL) + "\n\n", trace.Text());
    std::unique_ptr<ComException> thrown;
    try {
        modules::CheckHResult(VFW_E_NOT_CONNECTED, "EFilter::Connect", true);
    } catch (ComException* e) {
        thrown.reset(e);
    }
    ASSERT_TRUE(thrown);
    EXPECT_EQ("EFilter::Connect", thrown->Operation());
    EXPECT_NE(std::string::npos,
              trace.Text().find("***** Throwing Exception *****\nEFilter::Connect " + thrown->ErrorText() + "\n"));
}

TEST(Trace, AppendsALineEndAndKeepsPercentSigns) {
    test::TraceCapture trace;
    Trace("name %s", "100%d");
    TraceEx(701, 3, "done\n");
    // The %d inside the argument is not expanded a second time, and a line end is added even where
    // the text already has one.
    EXPECT_EQ("name 100%d\ndone\n\n", trace.Text());
    std::string long_text(700, 'x');
    Trace("%s", long_text.c_str());
    // Of the 700 characters, fewer than 512 in a row come out.
    EXPECT_EQ(std::string::npos, trace.Text().find(std::string(512, 'x')));
}

}  // namespace
}  // namespace fw
