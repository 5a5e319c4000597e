// Start-up once the window exists: where the window goes, the committed
// images under Data/ (made by tools/make_images_main.cpp) and the textures
// they become, and the camera's start pose.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "app/init_scene.h"
#include "support/gl_context.h"
#include "texture/bmp_image.h"

namespace {

std::string SourcePath(const char* fileName) {
  return std::string(TENDWELL_SOURCE_DIR) + "/" + fileName;
}

// side & (side - 1) clears the lowest set bit, leaving zero only when one bit is set: 8 & 7 = 0,
// 12 & 11 = 8; side > 0 shuts out 0 and negative sides.
bool PowerOfTwo(std::int32_t side) { return side > 0 && (side & (side - 1)) == 0; }

TEST(SceneImages, EveryImageLoadsWithPowerOfTwoSidesInBothDepths) {
  std::set<std::int32_t> depths;
  for (const SceneImage& entry : kSceneImages) {
    SCOPED_TRACE(entry.fileName);
    BmpImage image;
    ASSERT_TRUE(image.Load(SourcePath(entry.fileName).c_str()));
    EXPECT_TRUE(PowerOfTwo(image.width)) << image.width;
    EXPECT_TRUE(PowerOfTwo(image.height)) << image.height;
    depths.insert(image.bytesPerPixel);
  }
  // The set must be exactly {3, 4}: at least one image of each depth and none of any other.
  EXPECT_EQ(depths, (std::set<std::int32_t>{3, 4}));
}

TEST(SceneImages, SkySidesHaveGroundAtTheBottomRowAndSkyAtTheTop) {
  for (const char* face : {"Data/Front.bmp", "Data/Left.bmp", "Data/Back.bmp", "Data/Right.bmp"}) {
    SCOPED_TRACE(face);
    BmpImage image;
    ASSERT_TRUE(image.Load(SourcePath(face).c_str()));
    const int n = image.bytesPerPixel;
    for (int x = 0; x < image.width; x += 16) {
      // Blue, green, red: row 0 is the bottom of the picture, texture t = 0.
      const std::uint8_t* ground = image.Row(0) + x * n;
      const std::uint8_t* sky = image.Row(image.height - 1) + x * n;
      // Every sixteenth column: the bottom row must be greener than it is blue, the top row bluer
      // than red by more than 40.
      EXPECT_GT(ground[1], ground[0]) << "column " << x;
      EXPECT_GT(sky[0], sky[2] + 40) << "column " << x;
    }
  }
}

TEST(SceneImages, StartUpGivesEveryRoleItsOwnTextureWithTheListedFilter) {
  EnsureGLContext();
  std::filesystem::current_path(TENDWELL_SOURCE_DIR);  // the image paths are relative
  TextureCache cache;
  SceneTextures textures;
  LoadSceneImages(cache, textures);

  std::set<std::uint32_t> ids;
  for (const SceneImage& entry : kSceneImages) {
    SCOPED_TRACE(entry.fileName);
    // After start-up and this lookup, each image is expected to hold two references.
    const TextureInfo info = cache.GetTexture(entry.fileName, !entry.mipmapped, false);
    EXPECT_EQ(info.refCount, 2);
    ASSERT_NE(info.id, 0u);
    if (entry.id != nullptr) {
      // entry.id points to a member of SceneTextures; entries that have one must have stored the
      // cache's id in that field.
      EXPECT_EQ(textures.*entry.id, info.id);
    }
    ids.insert(info.id);
    EXPECT_EQ(TexParameter(info.id, GL_TEXTURE_MIN_FILTER),
              entry.mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST);
    EXPECT_EQ(TexParameter(info.id, GL_TEXTURE_WRAP_T), GL_REPEAT);
  }
  // As ids is a set, matching the table's size means no two entries share a texture.
  EXPECT_EQ(ids.size(), std::size(kSceneImages));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(StartUp, CentresTheWindowWithIntegerHalving) {
  struct Case {
    int screenWidth, screenHeight, x, y;
  };
  // Integer halving drops the half: (1365 - 500) / 2 = 432, (768 - 500) / 2 = 134, (1920 - 500) /
  // 2 = 710.
  const Case cases[] = {{1920, 1080, 710, 290}, {1365, 768, 432, 134}, {1280, 1024, 390, 262}};
  for (const Case& c : cases) {
    const WindowPosition p = CentredWindowPosition(c.screenWidth, c.screenHeight, 500, 500);
    EXPECT_EQ(p.x, c.x) << c.screenWidth;
    EXPECT_EQ(p.y, c.y) << c.screenHeight;
  }
}

TEST(StartUp, CentresTheWindowOnAMonitorWhereverItSits) {
  struct Case {
    ScreenArea monitor;
    int x, y;
  };
  // The monitor's origin is added to the centred offset: 1920 + (1280 - 500) / 2 = 2310, and 200 +
  // (768 - 500) / 2 = 334.
  const Case cases[] = {
      {{0, 0, 1280, 1024}, 390, 262},       // one screen: as before
      {{1920, 0, 1280, 1024}, 2310, 262},   // right of a 1920 monitor
      {{0, 0, 1920, 1080}, 710, 290},       // left of the seam
      {{1365, 200, 1365, 768}, 1797, 334},  // lower, odd width
  };
  for (const Case& c : cases) {
    const WindowPosition p = CentredWindowPosition(c.monitor, 500, 500);
    EXPECT_EQ(p.x, c.x) << c.monitor.x;
    EXPECT_EQ(p.y, c.y) << c.monitor.y;
  }
}

TEST(StartUp, TheStartPoseLooksSixtyDegreesDownAlongPlusZ) {
  Camera camera;
  SetStartPose(camera);
  EXPECT_EQ(camera.position, (Vec3{10.5f, 25.0f, -6.0f}));
  EXPECT_FLOAT_EQ(camera.pitch, 60.0f);
  EXPECT_EQ(camera.yaw, 0.0f);
  EXPECT_NEAR(camera.view.x, 0.0f, 1e-6f);
  // Pitch 60 with yaw 0 gives view (cos 60 sin 0, -sin 60, cos 60 cos 0) = (0, -0.866, 0.5), and
  // left is +X.
  EXPECT_NEAR(camera.view.y, -std::sqrt(3.0f) / 2, 1e-6f);
  EXPECT_NEAR(camera.view.z, 0.5f, 1e-6f);
  EXPECT_EQ(camera.left, (Vec3{1.0f, 0.0f, 0.0f}));
}

}  // namespace
