#include "texture/texture_cache.h"

// Placeholder until the texture cache lands.
TextureCache::~TextureCache() { ReleaseAll(); }
TextureInfo TextureCache::GetTexture(const char* fileName, bool mipmapped, bool repeat) {
  auto [it, inserted] = textures.try_emplace(fileName);
  if (inserted) Upload(fileName, it->second, mipmapped, repeat);
  ++it->second.refCount;
  return it->second;
}
void TextureCache::GetTextureId(const char* fileName, std::uint32_t& idOut, bool mipmapped,
                                bool repeat) {
  idOut = GetTexture(fileName, mipmapped, repeat).id;
}
void TextureCache::ReleaseAll() { textures.clear(); }
bool TextureCache::Upload(const char*, TextureInfo&, bool, bool) { return false; }
