/*
 * Checks the editor's preferences, its fonts, and the screen and frame units they depend on,
 * mainly by running the same text commands a user would type. The fixture sets a 720 by 576 frame,
 * registers the commands and puts in a listener and a message sink, so a test can tell which parts
 * of the editor a new preference touched. Several tests write an object out as text and run that
 * text as a command to see whether it gives the same object. The later tests change the resolution
 * and follow how existing objects are rescaled, then check frame formats and unit conversions.
 */
#include <gtest/gtest.h>

#include <string>

#include "titler/effects/hardware.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/text_form.h"
#include "titler/model/commands.h"
#include "titler/model/dnode.h"
#include "titler/model/font.h"
#include "titler/model/geometry/curve.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/geometry/pt.h"
#include "titler/model/geometry/video_format.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/marker.h"
#include "titler/model/preference.h"
#include "titler/model/style_doc.h"
#include "titler/model/title_archive.h"

namespace fw::titler {
namespace {

struct Messages : MessageServices {
    std::string last;
    void ShowMessage(const std::string& text, bool) override { last = text; }
    void ShowFatal(const std::string& text) override { last = text; }
};

// Counts how often the markers are rebuilt and keeps the last render mode it was given. Tests zero
// the marker count before a command, so what they read afterwards comes from that command alone.
struct Listener : PreferenceListener {
    int markers = 0, modes = 0, mode = 0;
    void SetViewRenderMode(int m) override { ++modes, mode = m; }
    void RebuildMarkers() override { ++markers; }
    bool ChannelManagerExists() override { return true; }
};

struct Preferences : ::testing::Test {
    void SetUp() override {
        FRAME_FORMAT pal;
        pal.Set(720, 576, 4.0 / 3.0);
        SetCurrentFrameFormat(pal);
        SetScreenBox(576, 4.0 / 3.0);
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        // The fixture's own members are registered by address, which is why TearDown takes both
        // out again before the fixture is destroyed.
        SetMessageServices(&messages);
        SetPreferenceListener(&listener);
        // Each test starts as a new editor does, before its first preference.
        PREFERENCE::Forget();
    }
    void TearDown() override {
        SetPreferenceListener(nullptr);
        SetMessageServices(nullptr);
    }
    template <class T>
    static KPTR<T> Made(const std::string& text) {
        // Runs the text as a command and returns its object, or null if the result is of another
        // type, so callers check it before use. The KPTR is made while result still holds the
        // object.
        KVAL result = k_execute(text.c_str());
        return KPTR<T>(dynamic_cast<T*>(k_object_or_null(&result)));
    }
    Messages messages;
    Listener listener;
};

TEST_F(Preferences, TheCommandGivesTheDefaultsAndTheFirstCurrentOneShowsTheFieldBox) {
    KPTR<PREFERENCE> made = Made<PREFERENCE>("preference");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->startup_layout, "Graphic Compose");
    EXPECT_EQ(made->timeout, 0.25);
    // The four margins are percentages that add up to 40. With a tenth at each edge, as the safe
    // box below shows, that is 10 each.
    EXPECT_EQ(made->safe_left + made->safe_top + made->safe_right + made->safe_bottom, 40);
    EXPECT_EQ(made->wordwrap, 1);
    EXPECT_EQ(made->use_nonnative_bitmap, 1);
    EXPECT_EQ(made->prompt_if_clearing + made->prompt_if_closing + made->prompt_if_exiting +
                  made->prompt_if_file_components_not_found + made->prompt_if_converting +
                  made->prompt_if_extension_differs,
              0);
    EXPECT_EQ(made->cursor_unit, kCursorPixels);
    EXPECT_EQ(made->pre_render, kPreRenderOff);
    EXPECT_EQ(made->restrict, kRestrictNative);
    EXPECT_EQ(made->field_box, 0);
    EXPECT_EQ(made->resolution, 576) << "the frame's visible lines";
    // Fetching the current preference for the first time creates it, and that one has the field
    // box on, unlike the object the bare command returned.
    EXPECT_EQ(PREFERENCE::Get()->field_box, 1);
    // The time-out is given in seconds and kept in milliseconds as well: 0.25 becomes 250.
    EXPECT_EQ(PREFERENCE::Get()->timeout_ms, 250);
    // The safe title area is a tenth in from each edge of the screen box.
    const FBOX* safe = PREFERENCE::Get()->safe_fbox.get();
    ASSERT_TRUE(safe);
    // The screen box is centred on zero, 576 high and 768 wide, so its top is 288 and its left
    // -384. A tenth of each size is 57.6 and 76.8, which puts the safe area's corner at -307.2,
    // 230.4.
    EXPECT_DOUBLE_EQ(safe->box.top, 288 - 57.6);
    EXPECT_DOUBLE_EQ(safe->box.left, -384 + 76.8);

    // The text form reads back as the same preference.
    KPTR<PREFERENCE> again = Made<PREFERENCE>(ObjectText(made.get()));
    ASSERT_TRUE(again) << ObjectText(made.get());
    EXPECT_EQ(ObjectText(again.get()), ObjectText(made.get()));
}

TEST_F(Preferences, MarginsAreBroughtIntoRangeAndBareDrivesGetTheirBackslash) {
    KPTR<PREFERENCE> made = Made<PREFERENCE>("preference safe_left=70 safe_right=40 safe_top=120 graphic_dir=D: "
                                             "macro_dir=\"D:\\titles\"");
    ASSERT_TRUE(made);
    // Opposite margins may not pass 100 together: left keeps its 70, so right is cut from 40 to
    // 30. A single margin out of range, such as 120, isn't cut to the limit but becomes 0.
    EXPECT_EQ(made->safe_right, 30);
    EXPECT_EQ(made->safe_top, 0);
    // The directories are read by number: 1 is the graphic one, 2 the macro one and 6 the style
    // one. Only a bare drive gets a backslash; a longer path stays as written.
    EXPECT_EQ(made->GetDir(1), "D:\\");
    EXPECT_EQ(made->GetDir(2), "D:\\titles");
    EXPECT_EQ(made->GetDir(6), made->style_dir);
    made->SetPath(5, "/a /b");
    EXPECT_EQ(made->face_path, "/a /b");
}

TEST_F(Preferences, AssigningAPreferenceAppliesOnlyWhatChanged) {
    // Keeps the current preference alive while the commands below replace it, so that it can be
    // put back at the end. Fetching it may itself rebuild the markers, so the count is cleared
    // afterwards.
    KPTR<PREFERENCE> before(PREFERENCE::Get());
    listener.markers = 0;
    ASSERT_EQ("", [] {
        std::string error;
        k_execute_safe("@preference = preference -nofield_box timeout=1.5", error);
        return error;
    }());
    EXPECT_EQ(PREFERENCE::Get()->timeout_ms, 1500);
    EXPECT_EQ(listener.markers, 1) << "the field box changed";

    listener.markers = 0;
    k_execute("@preference = preference -nofield_box timeout=2");
    EXPECT_EQ(listener.markers, 0) << "only the time-out changed";
    // Everything but the colour repeats the command before, including the field box that stays
    // off, so the one rebuild must come from the colour.
    k_execute("@preference = preference -nofield_box timeout=2 window_color=@red");
    EXPECT_EQ(listener.markers, 1) << "the window colour changed";
    // Fast rendering gives mode 4. The next command doesn't name it, and since a new preference
    // starts from the defaults, the mode goes back to 2.
    k_execute("@preference = preference -nofield_box timeout=2 window_color=@red -fast_render");
    EXPECT_EQ(listener.mode, 4);
    EXPECT_EQ(PREFERENCE::Get()->GetViewRenderMode(), 4);
    k_execute("@preference = preference -field_box -hard_return -notab_stops");
    EXPECT_TRUE(GetMarkerPreferences().hard_return);
    EXPECT_FALSE(GetMarkerPreferences().tab_stops);
    EXPECT_EQ(listener.mode, 2);

    std::string error;
    k_execute_safe("@preference = (fbox)", error);
    EXPECT_FALSE(error.empty()) << "a preference only";
    PREFERENCE::SetCurrent(before.get());
}

TEST_F(Preferences, FontsAreMadeWithTheirRoundingAndLimits) {
    KPTR<FONT> font = Made<FONT>("font size=60 kerning=0.125 leading=-0.125 xresolution=0 filterscale=250 "
                                 "keyboard=0000040D");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->typeface, "Arial");
    // Kerning and leading are rounded to hundredths with halves going away from zero, so 0.125
    // becomes 0.13 and -0.125 becomes -0.13. A resolution of 0 is raised to 1.
    EXPECT_DOUBLE_EQ(font->kerning, 0.13);
    EXPECT_DOUBLE_EQ(font->leading, -0.13);
    EXPECT_EQ(font->xresolution, 1);
    // The keyboard is written in hex without a prefix. Its low ten bits are the primary language,
    // here 0x0D.
    EXPECT_EQ(font->keyboard_layout, 0x40Du);
    EXPECT_EQ(font->keyboard_layout & 0x3FF, 0x0Du);
    std::string error;
    k_execute_safe("font filterscale=300", error);
    EXPECT_FALSE(error.empty()) << "the command takes 1 to 250";
    // The command refuses a filter scale of 300 with an error, while the constructor quietly
    // brings it down to 250.
    FONT direct("Arial", 10, 100, 0, 0, 0, 0, 0, 1, 1, 1, "", 0, "", 3, 300, 0, 0, 0, 0, "", kLeftToRight);
    EXPECT_EQ(direct.filterscale, 250);

    // A transform's turn and slant add to the font's own.
    KPTR<FONT> turned = Made<FONT>("font rotate=10 xform=(xform rz=20 kxy=5)");
    ASSERT_TRUE(turned);
    // The font's own 10 and the transform's rz of 20 add up to 30. The slant starts at 0, so kxy
    // alone gives 5.
    EXPECT_DOUBLE_EQ(turned->rotate, 30);
    EXPECT_DOUBLE_EQ(turned->skew, 5);

    // Its text makes an equal font again.
    KPTR<FONT> styled = Made<FONT>("font \"Times New Roman\" size=80 width=90 -bold -italic -small_cap "
                                   "orientation=right_to_left spacing=digits filter=soft");
    ASSERT_TRUE(styled);
    EXPECT_EQ(styled->bold + styled->italic, 2) << "the family has both";
    const std::string text = ObjectText(styled.get());
    KPTR<FONT> back = Made<FONT>(text);
    ASSERT_TRUE(back) << text;
    EXPECT_TRUE(back->IsEqual(styled.get())) << text;
    EXPECT_EQ(ObjectText(Made<FONT>("font").get()), "font") << "defaults are left out";

    messages.last.clear();
    // Without a matching family there is nothing to tell whether bold exists, so the font is still
    // made, the flag is kept and the user gets a message.
    KPTR<FONT> missing = Made<FONT>("font \"No Such Face\" -bold");
    ASSERT_TRUE(missing);
    EXPECT_EQ(messages.last, "Typeface 'No Such Face' not found");
    EXPECT_EQ(missing->bold, 1) << "kept as asked without a typeface to check it";
}

TEST_F(Preferences, TheStylesFontIsEditedThroughItsCommand) {
    STYLE_DOC* style = GetStyleDoc(true);
    ASSERT_TRUE(style && style->GetFont());
    std::string error;
    k_execute_safe("font_edit rotate=10. skew=5. kern=2.", error);
    ASSERT_EQ(error, "");
    // The font is fetched from the style again after the command, so the checks hold whether the
    // edit changes the font in place or replaces it.
    EXPECT_DOUBLE_EQ(style->GetFont()->rotate, 10);
    EXPECT_DOUBLE_EQ(style->GetFont()->skew, 5);
    EXPECT_DOUBLE_EQ(style->GetFont()->kerning, 2);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

// Objects with coordinates of every kind, made at `unit` times their sizes here.
struct Scalables {
    // Members are initialised in the order they are declared, so u has to stay the first of them:
    // the other initialisers multiply by it.
    explicit Scalables(double unit)
        : u(unit), box(new FBOX(-100 * u, 50 * u, 100 * u, -50 * u)), font(new FONT("Arial", 48 * u)),
          point(new PT(10 * u, 20 * u, 2 * u)), tform(new TFORM),
          letter(new LETTER(u'a', nullptr, nullptr, 4 * u, 2 * u)), curve(CURVE::FromBox(-8 * u, 4 * u, 8 * u, -4 * u, 0)) {
        tform->SetTranslation(8 * u, 6 * u, 0, false);
    }
    // Every coordinate is `factor` times the first one.
    void Expect(double factor) const {
        // The tolerance grows with the expected size, one part in 1e9 of each value, so the same
        // check works for objects made at a unit of 1 and at 6 / 480.
        const double k = u * factor, e = 1e-9 * k;
        EXPECT_NEAR(-100 * k, box->box.left, 100 * e);
        EXPECT_NEAR(50 * k, box->box.top, 50 * e);
        EXPECT_NEAR(48 * k, font->size, 48 * e);
        EXPECT_NEAR(20 * k, point->y, 20 * e);
        EXPECT_NEAR(2 * k, point->z, 2 * e);
        EXPECT_NEAR(8 * k, tform->Param(kTx), 8 * e);
        EXPECT_NEAR(4 * k, letter->tx, 4 * e);
        EXPECT_NEAR(2 * k, letter->ty, 2 * e);
        EXPECT_NEAR(-8 * k, curve->Points().front().x, 8 * e);
    }
    double u;
    KPTR<FBOX> box;
    KPTR<FONT> font;
    KPTR<PT> point;
    KPTR<TFORM> tform;
    KPTR<LETTER> letter;
    KPTR<CURVE> curve;
};

TEST_F(Preferences, AChangeOfResolutionRescalesEveryObjectOnTheRingOnce) {
    SetResolution(480);
    Scalables objects(1);
    // Other scalable objects may be on the ring already, so the test counts from here instead of
    // expecting a fixed number.
    const int members = ScalableCount();
    {
        // A copy is a member of its own and leaves the ring when it goes.
        KPTR<FBOX> copy(static_cast<FBOX*>(objects.box->Duplicate()));
        EXPECT_EQ(members + 1, ScalableCount());
    }
    EXPECT_EQ(members, ScalableCount());
    // Going from 480 to 240 halves every coordinate: the box's left edge moves from -100 to -50.
    // An object visited twice would end at a quarter.
    SetResolution(240);
    EXPECT_DOUBLE_EQ(240, ScreenHeight());
    EXPECT_DOUBLE_EQ(240, PREFERENCE::Get()->resolution);
    objects.Expect(0.5);
    // The same value again rescales nothing.
    SetResolution(240);
    objects.Expect(0.5);
    // So does a new preference of another resolution.
    k_execute("@preference = preference resolution=960");
    EXPECT_DOUBLE_EQ(960, ScreenHeight());
    // The step from 240 to 960 is a factor of 4 on objects that were already halved, which makes
    // twice the first size.
    objects.Expect(2);
}

TEST_F(Preferences, TheVideoStandardGivesAPendingResolutionItsLinesAndRescalesTheObjects) {
    InstallHardwareCommands();
    // A resolution of 0 means not chosen yet. Until a video standard is set the screen is 6 units
    // high, and resolution_pending tells that the lines are still to come.
    k_execute("@preference = preference resolution=0");
    EXPECT_EQ(1, PREFERENCE::Get()->resolution_pending);
    EXPECT_DOUBLE_EQ(6, ScreenHeight());
    // The objects are made for that small screen. PAL raises it from 6 to 576, a factor of 96: the
    // box's left edge goes from -1.25 to -120.
    Scalables objects(6.0 / 480);
    k_execute("@hardware = hardware pal");
    EXPECT_EQ(0, PREFERENCE::Get()->resolution_pending);
    EXPECT_DOUBLE_EQ(576, ScreenHeight());
    objects.Expect(96);
    // Later standards keep the user's resolution.
    k_execute("@hardware = hardware ntsc");
    EXPECT_DOUBLE_EQ(576, ScreenHeight());
    objects.Expect(96);
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

FRAME_FORMAT Format(int width, int height, double aspect) {
    FRAME_FORMAT format;
    format.Set(width, height, aspect);
    return format;
}

TEST(FrameFormats, AspectsNormaliseToTheKnownOnesAndFramesFindTheirStandards) {
    SetCurrentFrameFormat(FRAME_FORMAT::OfStandard(2));
    const struct {
        int width, height;
        double aspect, normal;
    } cases[] = {
        {720, 480, 1.5, 4.0 / 3.0},         // a known 4:3 frame size
        {720, 400, 1.5, 1.5},               // an unknown one keeps its aspect
        {1024, 576, 1.7777780, 16.0 / 9.0}, // within 1e-6 of 16:9
        {800, 600, 4.0 / 3.0 + 5e-7, 4.0 / 3.0},
        {800, 600, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        FRAME_FORMAT format = Format(c.width, c.height, c.aspect);
        // The stored aspect changes only for a known frame size or when it lies within 1e-6 of a
        // known aspect. Otherwise it stays as given, even when it is 0.
        format.NormalizeAspect();
        EXPECT_EQ(c.normal, format.aspect) << c.width << "x" << c.height;
    }
    EXPECT_EQ(2, FRAME_FORMAT::OfStandard(2).FindStandard());
    EXPECT_TRUE(FRAME_FORMAT::OfStandard(2).IsStandard2());
    EXPECT_TRUE(FRAME_FORMAT::OfStandard(2).IsTvStandard());
    EXPECT_FALSE(FRAME_FORMAT::OfStandard(2).IsStandard1());
    // Half the size has the same pixel shape: the first standard of that shape.
    const FRAME_FORMAT half = Format(360, 288, StandardAspect(2));
    EXPECT_TRUE(half.SamePixelShape(FRAME_FORMAT::OfStandard(2)));
    EXPECT_FALSE(half.IsTvStandard());
    // Several standards can share a pixel shape and the first one is returned, so the test
    // compares shapes and doesn't expect number 2.
    EXPECT_EQ(FRAME_FORMAT::OfStandard(half.FindStandard()).SamePixelShape(half), true);
    // A frame that fits no standard gives 0 here, but a ratio with a zero divisor gives -1 below,
    // so callers can't test both for the same value.
    EXPECT_EQ(0, Format(123, 45, 7.0).FindStandard());
    // Aspects that differ by 1e-7 count as equal, while the pixel sizes have to agree exactly.
    EXPECT_TRUE(Format(720, 576, 4.0 / 3.0).RectEquals(Format(720, 576, 4.0 / 3.0 + 1e-7)));
    EXPECT_FALSE(Format(720, 576, 4.0 / 3.0).RectEquals(Format(720, 480, 4.0 / 3.0)));
    EXPECT_TRUE(Format(0, 576, 1.0).IsDegenerate());
    FRAME_FORMAT cleared = Format(720, 576, 1.0);
    cleared.ClearRectRecord();
    EXPECT_TRUE(cleared.IsDegenerate());
    EXPECT_EQ(-1, FindStandardOfRatio(4, 0));
    EXPECT_EQ(FindStandardOfSize(720, 576), FRAME_FORMAT::OfStandard(2).FindStandard());
}

TEST_F(Preferences, ScreenUnitsFollowTheResolutionAndTheFrame) {
    SetCurrentFrameFormat(Format(720, 576, 4.0 / 3.0));
    SetScreenBox(576, 4.0 / 3.0);
    // A new node is a sixth of the screen height: 576 / 6 = 96.
    EXPECT_DOUBLE_EQ(96, DefaultNodeSize());
    // The screen is 768 units wide over 720 dots, so 36 dots are 38.4 units. Down the screen 576
    // units meet 576 lines, and 10 lines stay 10 units.
    EXPECT_DOUBLE_EQ(768.0 / 720 * 36, DotsToUnits(36));
    EXPECT_DOUBLE_EQ(10, LinesToUnits(10));
    // A new aspect keeps the height and changes the width: 576 * 16 / 9 = 1024, half of it on each
    // side of zero.
    SetScreenAspect(16.0 / 9.0);
    EXPECT_DOUBLE_EQ(576, ScreenHeight());
    EXPECT_DOUBLE_EQ(512, GetScreenBox().right);
    // Only the height is taken from the given box, 240 - (-240) = 480. The width comes from the
    // aspect, 640, so the right edge is 320 and not the 1 that was passed in.
    SetScreenBoxFrom(DBOX{-1, 240, 1, -240}, 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(480, ScreenHeight());
    EXPECT_DOUBLE_EQ(320, GetScreenBox().right);
}

}  // namespace
}  // namespace fw::titler
