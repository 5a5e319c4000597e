#include "texture/texture_cache.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "gl/gl_error.h"
#include "texture/bmp_image.h"

TextureCache::~TextureCache() { ReleaseAll(); }

TextureInfo TextureCache::GetTexture(const char* fileName, bool mipmapped, bool repeat) {
  if (auto found = textures.find(fileName); found != textures.end()) {
    ++found->second.refCount;
    return found->second;
  }
  // A file that fails to load is remembered with id 0 and never read again.
  TextureInfo info;
  Upload(fileName, info, mipmapped, repeat);
  info.refCount = 1;
  textures.emplace(fileName, info);
  return info;
}

void TextureCache::GetTextureId(const char* fileName, std::uint32_t& idOut, bool mipmapped,
                                bool repeat) {
  idOut = GetTexture(fileName, mipmapped, repeat).id;
}

void TextureCache::ReleaseAll() {
  for (const auto& [name, info] : textures) {
    glDeleteTextures(1, &info.id);  // OpenGL ignores id 0
  }
  textures.clear();
}

bool TextureCache::Upload(const char* fileName, TextureInfo& info, bool mipmapped, bool repeat) {
  BmpImage image;
  if (!image.Load(fileName)) return false;
  ReportGLError();

  glGenTextures(1, &info.id);
  ReportGLError();
  glBindTexture(GL_TEXTURE_2D, info.id);
  ReportGLError();

  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  // One report prints at most one error, so three can show up to three.
  ReportGLError();
  ReportGLError();
  ReportGLError();

  // Rows go up as stored (bottom row first, padded to the default unpack
  // alignment of 4); the source format declares the blue-first byte order.
  const GLenum format = image.bytesPerPixel == 4 ? GL_BGRA : GL_BGR;
  if (mipmapped) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, image.bytesPerPixel, image.width, image.height, format,
                      GL_UNSIGNED_BYTE, image.Row(0));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, format,
                 GL_UNSIGNED_BYTE, image.Row(0));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  }
  ReportGLError();

  info.width = static_cast<float>(image.width);
  info.height = static_cast<float>(image.height);
  return true;
}
