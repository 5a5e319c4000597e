/*
 * Tests TextureCache against a live OpenGL context by reading texture state back. GetTexture keys
 * textures on the exact name string and loads each name once. Later requests share the first id,
 * keep the first request's flags and raise refCount. A failed load is remembered as id 0 and never
 * retried, until ReleaseAll deletes the textures and forgets every entry. Other tests check the
 * wrap, filter, mipmap and format choices, that a BMP's bottom row in BGR order becomes texture
 * row zero in RGBA, and how pending OpenGL errors are reported.
 */
#include "texture/texture_cache.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "support/bmp_file.h"
#include "support/gl_context.h"

namespace {

class TextureCacheTest : public testing::Test {
protected:
  void SetUp() override {
    EnsureGLContext();
    // Drain the errors left by earlier tests, so that each glGetError check below sees only this
    // test's calls.
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  std::string Write(const std::string& name, const BmpFixture& fixture) {
    const std::string path = dir.Path(name);
    WriteBytes(path, BmpFileBytes(fixture));
    return path;
  }

  TempDir dir;
};

// Leaves id bound to GL_TEXTURE_2D. The -1 start shows when the query wrote nothing.
GLint LevelParameter(GLuint id, GLint level, GLenum name) {
  glBindTexture(GL_TEXTURE_2D, id);
  GLint value = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
  return value;
}

TEST_F(TextureCacheTest, RepeatedNamesShareOneTextureAndCountEveryRequest) {
  const std::string path = Write("a.bmp", Bmp(4, 2));
  TextureCache cache;
  const TextureInfo first = cache.GetTexture(path.c_str(), true, true);
  ASSERT_NE(first.id, 0u);
  EXPECT_TRUE(glIsTexture(first.id));
  EXPECT_EQ(first.width, 4.0f);
  EXPECT_EQ(first.height, 2.0f);
  EXPECT_EQ(first.refCount, 1);

  // Other flags on a later request change nothing about the texture.
  const TextureInfo second = cache.GetTexture(path.c_str(), false, false);
  EXPECT_EQ(second.id, first.id);
  EXPECT_EQ(second.refCount, 2);
  EXPECT_EQ(TexParameter(first.id, GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(TexParameter(first.id, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);

  std::uint32_t id = 0;
  // GetTextureId counts as a request too. Two GetTexture calls and this one make the next
  // GetTexture's refCount 4.
  cache.GetTextureId(path.c_str(), id, false, true);
  EXPECT_EQ(id, first.id);
  EXPECT_EQ(cache.GetTexture(path.c_str(), true, true).refCount, 4);
}

TEST_F(TextureCacheTest, NamesDifferingInAnyByteAreDifferentTextures) {
  const std::string lower = Write("case.bmp", Bmp(2, 2));
  const std::string upper = Write("CASE.bmp", Bmp(2, 2));
  const std::string sameFile = dir.Path("./case.bmp");
  TextureCache cache;
  std::vector<std::uint32_t> ids;
  // "./case.bmp" names the same file as lower but is a different string, so it gets its own entry
  // and texture.
  for (const std::string& name : {lower, upper, sameFile}) {
    const TextureInfo info = cache.GetTexture(name.c_str(), true, true);
    EXPECT_NE(info.id, 0u) << name;
    EXPECT_EQ(info.refCount, 1) << name;
    for (std::uint32_t id : ids) EXPECT_NE(info.id, id) << name;
    ids.push_back(info.id);
  }
}

TEST_F(TextureCacheTest, AFailedFileIsRememberedAsIdZeroAndNotReadAgain) {
  const std::string missing = dir.Path("missing.bmp");
  const std::string eightBit = Write("palette.bmp", Bmp(4, 4, 8));
  TextureCache cache;
  for (const std::string& name : {missing, eightBit}) {
    const TextureInfo info = cache.GetTexture(name.c_str(), true, true);
    EXPECT_EQ(info.id, 0u) << name;
    EXPECT_EQ(info.width, 0.0f) << name;
    EXPECT_EQ(info.height, 0.0f) << name;
    // A failed entry still counts the request.
    EXPECT_EQ(info.refCount, 1) << name;
  }
  // A good file now at both names is not looked at.
  Write("missing.bmp", Bmp(2, 2));
  Write("palette.bmp", Bmp(2, 2));
  for (const std::string& name : {missing, eightBit}) {
    const TextureInfo info = cache.GetTexture(name.c_str(), true, true);
    EXPECT_EQ(info.id, 0u) << name;
    // Both names now hold good files, yet the cached failure answers without reading either file.
    EXPECT_EQ(info.refCount, 2) << name;
  }
}

TEST_F(TextureCacheTest, ReleaseAllDeletesTheTexturesAndLaterRequestsReadTheFilesAgain) {
  const std::string loaded = Write("loaded.bmp", Bmp(4, 2));
  const std::string missing = dir.Path("missing.bmp");
  TextureCache cache;
  const TextureInfo before = cache.GetTexture(loaded.c_str(), false, true);
  cache.GetTexture(loaded.c_str(), false, true);
  // The missing file leaves an id-0 entry in the cache beside the loaded one.
  cache.GetTexture(missing.c_str(), false, true);
  ASSERT_TRUE(glIsTexture(before.id));

  cache.ReleaseAll();
  EXPECT_FALSE(glIsTexture(before.id));
  // ReleaseAll over an entry with id 0 still raises no OpenGL error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  Write("loaded.bmp", Bmp(8, 4));
  Write("missing.bmp", Bmp(2, 2));
  const TextureInfo after = cache.GetTexture(loaded.c_str(), false, true);
  EXPECT_TRUE(glIsTexture(after.id));
  // The entry was forgotten, so the new 8 x 4 file is read, and the count starts again at 1.
  EXPECT_EQ(after.width, 8.0f);
  EXPECT_EQ(after.refCount, 1);
  const TextureInfo found = cache.GetTexture(missing.c_str(), false, true);
  EXPECT_NE(found.id, 0u);
  EXPECT_EQ(found.refCount, 1);
}

TEST_F(TextureCacheTest, ReleaseAllOnAnEmptyCacheMakesNoOpenGLCall) {
  // Between glBegin and glEnd any texture call is an invalid operation, so an
  // error after glEnd shows that ReleaseAll called OpenGL.
  const std::string path = Write("a.bmp", Bmp(2, 2));
  TextureCache full;
  const std::uint32_t id = full.GetTexture(path.c_str(), true, true).id;
  // Inside glBegin/glEnd, any texture call fails. The GL_INVALID_OPERATION proves that ReleaseAll
  // reached OpenGL for the full cache.
  glBegin(GL_POINTS);
  full.ReleaseAll();
  glEnd();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  // The delete inside glBegin failed, so the texture is deleted here.
  glDeleteTextures(1, &id);

  TextureCache empty;
  glBegin(GL_POINTS);
  empty.ReleaseAll();
  full.ReleaseAll();  // emptied by the first call
  glEnd();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureCacheTest, UploadSetsWrapFilterAndLevelsByTheFlagsAndDepth) {
  struct Case {
    std::uint16_t bits;
    bool mipmapped;
    bool repeat;
    GLint wrap, minFilter, magFilter;
    GLint internalFormat;  // as requested: mipmaps take a component count
    bool alpha;
    bool mipLevels;
  };
  // With mipmaps, the level-0 internal format is a component count (3 or 4), the minifying filter
  // is GL_LINEAR_MIPMAP_NEAREST and the magnifying filter is GL_LINEAR. Without mipmaps, both
  // filters are GL_NEAREST and the format is GL_RGBA, so even 24-bit images have alpha. The repeat
  // flag chooses GL_REPEAT, otherwise GL_CLAMP.
  const Case cases[] = {
      {24, true, true, GL_REPEAT, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, 3, false, true},
      {24, false, true, GL_REPEAT, GL_NEAREST, GL_NEAREST, GL_RGBA, true, false},
      {32, true, false, GL_CLAMP, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, 4, true, true},
      {32, false, false, GL_CLAMP, GL_NEAREST, GL_NEAREST, GL_RGBA, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << "-bit, mipmapped " << c.mipmapped
                                    << ", repeat " << c.repeat);
    const std::string path = Write("image.bmp", Bmp(8, 4, c.bits));
    TextureCache cache;
    const GLuint id = cache.GetTexture(path.c_str(), c.mipmapped, c.repeat).id;
    ASSERT_NE(id, 0u);
    EXPECT_EQ(TexParameter(id, GL_TEXTURE_WRAP_S), c.wrap);
    EXPECT_EQ(TexParameter(id, GL_TEXTURE_WRAP_T), c.wrap);
    EXPECT_EQ(TexParameter(id, GL_TEXTURE_MIN_FILTER), c.minFilter);
    EXPECT_EQ(TexParameter(id, GL_TEXTURE_MAG_FILTER), c.magFilter);
    EXPECT_EQ(LevelParameter(id, 0, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
    EXPECT_EQ(LevelParameter(id, 0, GL_TEXTURE_WIDTH), 8);
    EXPECT_EQ(LevelParameter(id, 0, GL_TEXTURE_HEIGHT), 4);
    EXPECT_EQ(LevelParameter(id, 0, GL_TEXTURE_ALPHA_SIZE) > 0, c.alpha);
    // The mipmap chain of an 8 x 4 image ends at level 3, 1 x 1.
    EXPECT_EQ(LevelParameter(id, 3, GL_TEXTURE_WIDTH), c.mipLevels ? 1 : 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(TextureCacheTest, TheBottomRowBecomesTextureRowZeroInItsOwnColours) {
  struct Case {
    BmpFixture fixture;
    bool mipmapped;
  };
  const Case cases[] = {{Bmp(3, 2), false}, {Bmp(3, 3, 32), false}, {Bmp(4, 2), true},
                        {Bmp(2, -3), false}};
  for (const Case& c : cases) {
    const int width = c.fixture.width;
    const int height = std::abs(c.fixture.height);
    const bool alpha = c.fixture.bitsPerPixel == 32;
    SCOPED_TRACE(testing::Message() << width << " x " << c.fixture.height << " x "
                                    << c.fixture.bitsPerPixel);
    const std::string path = Write("image.bmp", c.fixture);
    TextureCache cache;
    glBindTexture(GL_TEXTURE_2D, cache.GetTexture(path.c_str(), c.mipmapped, true).id);
    // Four bytes per texel, because level 0 is read back as RGBA.
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(width * height * 4));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* texel = &texels[static_cast<std::size_t>((y * width + x) * 4)];
        // A BMP stores each pixel blue first, so file byte 2 is red and byte 0 is blue. Alpha
        // comes from byte 3 at 32 bits, otherwise it is full, 255.
        const int rgba[] = {FixtureByte(y, x, 2), FixtureByte(y, x, 1), FixtureByte(y, x, 0),
                            alpha ? FixtureByte(y, x, 3) : 255};
        for (int channel = 0; channel < 4; ++channel) {
          EXPECT_EQ(texel[channel], rgba[channel])
              << "texel " << x << ", " << y << " channel " << channel;
        }
      }
    }
  }
}

TEST_F(TextureCacheTest, AnUploadReportsPendingErrorsAndAFailedLoadCallsNoOpenGL) {
  const std::string path = Write("a.bmp", Bmp(2, 2));
  TextureCache cache;

  // 0xFFFF is no capability, so glEnable leaves GL_INVALID_ENUM pending.
  glEnable(0xFFFF);  // not a capability: GL_INVALID_ENUM pending
  testing::internal::CaptureStderr();
  cache.GetTexture(dir.Path("missing.bmp").c_str(), true, true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The error is still pending and nothing was printed, so a failed load made no OpenGL call, not
  // even glGetError.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));

  glEnable(0xFFFF);
  testing::internal::CaptureStderr();
  EXPECT_NE(cache.GetTexture(path.c_str(), true, true).id, 0u);
  // A successful upload prints the pending error by name on one stderr line and consumes it, so
  // glGetError then finds nothing.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "OpenGL Error: invalid enumerant\n");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
