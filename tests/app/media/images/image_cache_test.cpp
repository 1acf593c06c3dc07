#include "app/media/images/image_cache.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/bitmap/dib.h"
#include "platform/system/clock.h"
#include "support/test_home.h"

namespace fw {
namespace {

RefPtr<Dib> Picture(int width, int height, int bit_count) {
    RefPtr<Dib> picture = new Dib(width, height, bit_count);
    picture->Set(RGB(10, 20, 30));
    return picture;
}

TEST(ImageCache, EvictsTheOldestPicturesToKeepWithinTheBudget) {
    {
        ImageCache cache(20);  // the start-up budget holds exactly the newest picture
        cache.AddImage("a.bmp", Picture(8, 8, 24), 0);
        cache.AddImage("b.bmp", Picture(8, 8, 24), 0);
        EXPECT_EQ(cache.GetCount(), 1);
        EXPECT_FALSE(cache.FindImage("a.bmp", 0, 0, 0, 0.0, 0));
        EXPECT_TRUE(cache.FindImage("b.bmp", 0, 0, 0, 0.0, 0));
    }
    ImageCache cache(10000000);
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) cache.AddImage(name, Picture(1000, 1000, 32), 0);
    // 4,000,000 + 8,000,000 reaches the budget when c arrives, so a goes.
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(cache.GetCurrentSize(), 8000000u);
    EXPECT_FALSE(cache.FindImage("a.bmp", 0, 0, 0, 0.0, 0));
    EXPECT_TRUE(cache.FindImage("b.bmp", 0, 0, 0, 0.0, 0));
    EXPECT_TRUE(cache.FindImage("c.bmp", 0, 0, 0, 0.0, 0));

    cache.SetMaxSize(50000000);
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_EQ(cache.GetCurrentSize(), 0u);
}

TEST(ImageCache, MatchesByNameSizeDepthRatioAndOwner) {
    ImageCache cache(100000000);
    RefPtr<Dib> deep = Picture(64, 48, 32);
    deep->SetAspectRatio(16.0 / 9.0, true);
    cache.AddImage("C:/Pics/A.JPG", deep, 7);

    EXPECT_EQ(cache.FindImage("c:/pics/a.jpg", 64, 48, 32, 0.0, 7).Get(), deep.Get());
    EXPECT_EQ(cache.FindImage("c:/pics/a.jpg", 0, 0, 0, 0.0, 0).Get(), deep.Get());  // any of each
    EXPECT_FALSE(cache.FindImage("c:/pics/a.jpg", 65, 48, 0, 0.0, 0));
    EXPECT_FALSE(cache.FindImage("c:/pics/a.jpg", 0, 0, 0, 0.0, 8));
    EXPECT_FALSE(cache.FindImage("c:/pics/a.jpg", 0, 0, 0, 4.0 / 3.0, 0));
    EXPECT_FALSE(cache.FindImage("", 0, 0, 0, 0.0, 0));

    // A shallower request gets a fresh copy at its depth; the cache keeps its own picture.
    RefPtr<Dib> copy = cache.FindImage("c:/pics/a.jpg", 64, 48, 24, 0.0, 7);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), deep.Get());
    EXPECT_EQ(copy->BitCount(), 24);
    EXPECT_DOUBLE_EQ(copy->GetAspectRatio(), 16.0 / 9.0);
    EXPECT_EQ(std::memcmp(copy->PixelAddress(5, 5), deep->PixelAddress(5, 5), 3), 0);

    // A deeper request is not served by a shallower picture.
    cache.AddImage("b.bmp", Picture(8, 8, 24), 0);
    EXPECT_FALSE(cache.FindImage("b.bmp", 0, 0, 32, 0.0, 0));
    // Adding a picture that is cached already changes nothing.
    cache.AddImage("B.BMP", Picture(8, 8, 24), 0);
    EXPECT_EQ(cache.GetCount(), 2);

    EXPECT_FALSE(cache.RemoveImage("missing.bmp", 0, 0, 0, 0.0, 0));
    EXPECT_TRUE(cache.RemoveImage("c:/pics/a.jpg", 0, 0, 0, 0.0, 7));
    EXPECT_FALSE(cache.RemoveImage("c:/pics/a.jpg", 0, 0, 0, 0.0, 7));
    EXPECT_EQ(cache.GetCurrentSize(), static_cast<uint32_t>(Picture(8, 8, 24)->ImageSize()));
}

TEST(ImageCache, PreloadsOnItsWorkerAndFindImageWaitsForIt) {
    const auto folder = test::ProcessHome().MakeFolder("pictures");
    const std::string path = (folder / "photo.bmp").string();
    ASSERT_TRUE(Picture(320, 240, 24)->SaveToFile(path));

    ImageCache cache(100000000);
    ASSERT_TRUE(cache.PreloadImage(path, 160, 120, 24, 0.0, 5, 0));
    // Queued or cached: a second request is refused.
    EXPECT_FALSE(cache.PreloadImage(path, 160, 120, 24, 0.0, 5, 0));

    RefPtr<Dib> found = cache.FindImage(path, 160, 120, 24, 0.0, 5);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Width(), 160);
    EXPECT_EQ(found->Height(), 120);
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_FALSE(cache.PreloadImage(path, 160, 120, 24, 0.0, 5, 0));

    // A picture that cannot be loaded is dropped, and looking for it does not wait.
    const std::string missing = (folder / "missing.bmp").string();
    ASSERT_TRUE(cache.PreloadImage(missing, 0, 0, 0, 0.0, 0, 0));
    const DWORD started = timeGetTime();
    EXPECT_FALSE(cache.FindImage(missing, 0, 0, 0, 0.0, 0));
    EXPECT_LT(timeGetTime() - started, 3000u) << "stops waiting once the request has failed";
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_TRUE(cache.PreloadImage(missing, 0, 0, 0, 0.0, 0, 0)) << "the failed request left the queue";
}

}  // namespace
}  // namespace fw
