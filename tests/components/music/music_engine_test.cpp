// The music engine's compositions and exports: every length is met to the sample, the music closes
// on the tonic and fades out, styles and songs differ, and a failed or cancelled export leaves no file.

#include "components/music/music_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "support/file_bytes.h"
#include "support/wave_pcm.h"
#include "support/test_home.h"

namespace fw::music {
namespace {

namespace fs = std::filesystem;
using test::Pcm;
using test::ReadWave;
using test::Rms;

// The pitch classes of the notes that start at `ms`.
std::set<int> NotesAt(const Composition& c, double ms) {
    // The high nibble 0x90 is a note-on and the low nibble is the channel. Channel 9 is left out
    // because its note numbers pick drums, not pitches. Taking data1 modulo 12 folds octaves
    // together, so notes 60 and 72 both count as 0.
    std::set<int> notes;
    for (const midi::Event& e : c.sequence.events)
        if (std::abs(e.ms - ms) < 0.5 && (e.status & 0xF0) == 0x90 && (e.status & 0x0F) != 9)
            notes.insert(e.data1 % 12);
    return notes;
}

TEST(MusicEngine, OffersStylesInTwoGroupingsWithSongsAndVersionsForEachLength) {
    MusicEngine engine;
    const std::vector<std::string> first = engine.Styles(0), second = engine.Styles(1);
    EXPECT_GE(first.size() + second.size(), 8u);
    EXPECT_NE(std::find(second.begin(), second.end(), "Talverne 1"), second.end());
    for (const std::string& style : first)
        EXPECT_GE(engine.Songs(style).size(), 2u) << style;
    const std::string song = engine.Songs(first[0])[0];
    // The offered versions depend on the length, so a caller must take the version name from the
    // list for the very length it is going to compose.
    EXPECT_NE(engine.Versions(first[0], song, 4), engine.Versions(first[0], song, 60));
    EXPECT_TRUE(engine.Versions(first[0], song, 2).empty());
    EXPECT_TRUE(engine.Versions(first[0], "No such song", 60).empty());
    EXPECT_TRUE(engine.Songs("No such style").empty());
}

TEST(MusicEngine, EveryLengthClosesOnTheTonicAfterTheDominant) {
    MusicEngine engine;
    for (const std::string& style : {std::string("Bright Pop"), std::string("Rock Drive"), std::string("Talverne 1")}) {
        const std::string song = engine.Songs(style).front();
        // The lengths run from just above the refused 2 seconds up to two hours, so both the
        // tightest and the longest forms must reach the same close.
        for (const double seconds : {3.0, 7.0, 12.0, 95.0, 7200.0}) {
            SCOPED_TRACE(style + " " + std::to_string(seconds));
            const std::string version = engine.Versions(style, song, seconds).front();
            Composition c;
            ASSERT_TRUE(engine.Compose(style, song, version, seconds, &c));
            EXPECT_DOUBLE_EQ(c.sequence.length_ms, seconds * 1000);
            // The closing chord is one triad, and every note ends by the end.
            const std::set<int> closing = NotesAt(c, c.ending_ms);
            // Reduced to pitch classes like the closing notes, so the comparison ignores octaves:
            // 48, 52 and 55 become 0, 4 and 7.
            std::set<int> tonic;
            for (const int n : c.tonic)
                tonic.insert(n % 12);
            EXPECT_EQ(closing, tonic);
            // Rules out a match between two empty sets, which the equality above would accept.
            EXPECT_EQ(tonic.size(), 3u);
            // The closing chord starts after c.bars equal bars, so the quotient is one bar. With
            // an ending at 8000 ms and 4 bars it is 2000 ms, and the dominant is looked for at
            // 6000 ms.
            const double bar = c.ending_ms / c.bars;
            const std::set<int> dominant = NotesAt(c, c.ending_ms - bar);
            // The dominant's root lies a fifth above the tonic's.
            const int tonic_root = c.tonic.front() % 12;
            // Seven semitones make a fifth, and the modulo wraps past the octave: a root of 9
            // gives 16, which becomes 4.
            EXPECT_TRUE(dominant.count((tonic_root + 7) % 12)) << "no dominant before the close";
            for (const midi::Event& e : c.sequence.events)
                ASSERT_LE(e.ms, seconds * 1000);
            EXPECT_GT(c.tempo, 40);
            EXPECT_LT(c.tempo, 200);
        }
    }
}

TEST(MusicEngine, StylesAndSongsDiffer) {
    MusicEngine engine;
    Composition a, b, c;
    ASSERT_TRUE(engine.Compose("Calm Piano", "Still Water", "Full", 60, &a));
    ASSERT_TRUE(engine.Compose("Rock Drive", "Full Throttle", "Full", 60, &b));
    ASSERT_TRUE(engine.Compose("Calm Piano", "Evening", "Full", 60, &c));
    EXPECT_GT(std::abs(a.tempo - b.tempo), 20);
    // Gathers the program changes (0xC0) as a set, so two pieces differ here only by which
    // instruments they use, not by order or repeats.
    const auto programs = [](const Composition& x) {
        std::set<int> p;
        for (const midi::Event& e : x.sequence.events)
            if ((e.status & 0xF0) == 0xC0)
                p.insert(e.data1);
        return p;
    };
    EXPECT_NE(programs(a), programs(b));
    // A vector keeps order and repeats, so this compares the note sequence itself, drums included.
    const auto pitches = [](const Composition& x) {
        std::vector<int> p;
        for (const midi::Event& e : x.sequence.events)
            if ((e.status & 0xF0) == 0x90)
                p.push_back(e.data1);
        return p;
    };
    EXPECT_NE(pitches(a), pitches(c));
    // The same request twice is the same music.
    Composition again;
    // Two other pieces were composed on this engine in between, so state carried over from one
    // call to the next would show up here.
    ASSERT_TRUE(engine.Compose("Calm Piano", "Still Water", "Full", 60, &again));
    EXPECT_EQ(pitches(again), pitches(a));
}

TEST(MusicEngine, ExportsExactlyTheLengthAndFadesOut) {
    test::TestHome home;
    const fs::path folder = home.MakeFolder("music");
    MusicEngine engine;
    for (const int seconds : {3, 12, 30}) {
        SCOPED_TRACE(seconds);
        const fs::path out = folder / std::string("m").append(std::to_string(seconds)).append(".wav");
        const std::string version = engine.Versions("Bright Pop", "Sunny Side", seconds).front();
        std::string error;
        double last = 0;
        // Progress may repeat a value but never go back, and returning true lets the export go on.
        ASSERT_TRUE(engine.Export("Bright Pop", "Sunny Side", version, seconds, out.string(),
                                  [&](double done) { EXPECT_GE(done, last); last = done; return true; }, &error))
            << error;
        EXPECT_DOUBLE_EQ(last, 1.0);
        const Pcm pcm = ReadWave(out);
        EXPECT_EQ(pcm.rate, 44100u);
        EXPECT_EQ(pcm.channels, 2u);
        EXPECT_EQ(pcm.frames, uint32_t(seconds) * 44100);
        // A 44-byte header, then 4 bytes a frame for two 16-bit channels: 3 seconds give 132300
        // frames and 529244 bytes.
        EXPECT_EQ(fs::file_size(out), 44 + uint64_t(seconds) * 44100 * 4);
        // The reference level for the fade checks, taken well before the end: for 30 seconds it
        // spans 0.2 to 18 seconds.
        const double body = Rms(pcm, 0.2, seconds * 0.6);
        EXPECT_GT(body, 300) << "silent";
        // The end is a fade: quiet in its last 20 ms, louder a little before.
        EXPECT_LT(Rms(pcm, seconds - 0.02, seconds), body * 0.02);
        // Guards against music that stops early: for 30 seconds, the stretch from 25.8 to 27
        // seconds must still be audible.
        EXPECT_GT(Rms(pcm, seconds * 0.86, seconds * 0.9), body * 0.05);
    }
}

TEST(MusicEngine, AFailedOrCancelledExportLeavesNoFile) {
    test::TestHome home;
    // All three attempts share this path, so the single check at the end covers each of them.
    const fs::path out = home.MakeFolder("music") / "m.wav";
    MusicEngine engine;
    std::string error;
    EXPECT_FALSE(engine.Export("No such style", "Sunny Side", "Full", 30, out.string(), {}, &error));
    EXPECT_NE(error.find("No such style"), std::string::npos);
    EXPECT_FALSE(engine.Export("Bright Pop", "Sunny Side", "Full", 2, out.string(), {}, &error));
    // The callback asks to stop once a tenth is done. Export returns false for this just as for a
    // failure.
    EXPECT_FALSE(engine.Export("Bright Pop", "Sunny Side", "Full", 600, out.string(),
                               [](double done) { return done < 0.1; }, &error));
    // An empty error is what tells a cancel from a failure. The string held the text of an earlier
    // refusal, so Export has to clear it.
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace fw::music
