#pragma once
// Image files turned into OpenGL textures, once per file name.

#include <cstdint>
#include <map>
#include <string>

struct TextureInfo {
  std::uint32_t id = 0;  // 0 when the file failed to load
  float width = 0.0f;    // the image's size in pixels, as stored in the file
  float height = 0.0f;
  std::int32_t refCount = 0;  // requests that named this file
};

class TextureCache {
public:
  TextureCache() = default;
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;
  ~TextureCache();

  // The flags matter only on the first request for a name.
  TextureInfo GetTexture(const char* fileName, bool mipmapped, bool repeat);
  void GetTextureId(const char* fileName, std::uint32_t& idOut, bool mipmapped, bool repeat);
  // Deletes every texture held; needs the OpenGL context still current.
  void ReleaseAll();

private:
  bool Upload(const char* fileName, TextureInfo& info, bool mipmapped, bool repeat);

  std::map<std::string, TextureInfo, std::less<>> textures;
};
