// Asset paths, image decoding and GL textures (see textures.h).
#include "launcher/window/textures.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <stb_image.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"


namespace {

// Turns asset paths into absolute ones and picture files into RGBA pixels or GL textures. Both
// texture loaders end in one routine that decodes, clears the alpha of corner-coloured pixels when
// asked, uploads and frees the pixels, so that only the GL name and the size outlive the call. The
// loaders use a path exactly as given, so resolving it is the caller's job. Loading and deleting
// textures need a current GL context.
std::string forward_slashes(std::string text) {
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

bool is_absolute(const std::string& p) {
  if (!p.empty() && p[0] == '/') return true;
  // Expects forward slashes already. The length test comes first so that p[1] and p[2] exist:
  // "C:/x" passes, "C:x" does not. isalpha is undefined for negative values, hence the cast.
  return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
         p[2] == '/';
}

LauncherTexture load(const char* path, int32_t tolerance) {
  LauncherTexture texture{};
  int32_t w = 0, h = 0;
  uint8_t* pixels = image_load_rgba(path, &w, &h);
  if (!pixels) return texture;
  if (tolerance >= 0) image_key_corner(pixels, w, h, tolerance);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Only level 0 is uploaded. GL's default minifying filter wants mipmaps and would leave the
  // texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  image_free(pixels);
  texture.id = name;
  texture.width = w;
  texture.height = h;
  return texture;
}

}  // namespace

std::string assets_resolve_path(const char* path) {
  const std::string p = forward_slashes(path ? path : "");
  if (is_absolute(p)) return p;
  // The program's folder as the rest of the launcher knows it (the shell sets it from
  // argv[0]; tests point it at a folder of their own).
  std::string base = forward_slashes(platform::executable_folder());
  if (!base.empty() && base.back() != '/') base += '/';
  return base + p;
}

uint8_t* image_load_rgba(const char* path, int32_t* width, int32_t* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  if (!path || !*path) return nullptr;
  int w = 0, h = 0, channels = 0;
  uint8_t* pixels = stbi_load(path, &w, &h, &channels, 4);
  if (!pixels) return nullptr;
  if (w <= 0 || h <= 0) {
    stbi_image_free(pixels);
    return nullptr;
  }
  if (width) *width = w;
  if (height) *height = h;
  return pixels;
}

void image_free(uint8_t* pixels) { stbi_image_free(pixels); }

void image_key_corner(uint8_t* rgba, int32_t width, int32_t height, int32_t tolerance) {
  if (!rgba || width <= 0 || height <= 0) return;
  const int32_t t = tolerance < 0 ? 0 : tolerance;
  const int32_t key[3] = {rgba[0], rgba[1], rgba[2]};
  const size_t count = size_t(width) * size_t(height);
  // Every matching pixel is cleared, not just those connected to the corner. With corner red 200
  // and tolerance 8, reds from 192 to 208 match. Colours stay as they are; only alpha is written.
  for (size_t i = 0; i < count; ++i) {
    uint8_t* px = rgba + i * 4;
    if (std::abs(px[0] - key[0]) <= t && std::abs(px[1] - key[1]) <= t &&
        std::abs(px[2] - key[2]) <= t)
      px[3] = 0;
  }
}

bool tga_has_alpha(const char* path) {
  if (!path || !*path) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  uint8_t header[18];
  const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
  std::fclose(file);
  // A short read leaves part of the header unset, so `read` is tested before the depth byte.
  return read && header[16] == 32;
}

LauncherTexture texture_load(const char* path) { return load(path, -1); }

LauncherTexture texture_load_keyed(const char* path, int32_t tolerance) {
  // load takes a negative tolerance to mean no keying, so it is raised to 0 here, which keys exact
  // matches.
  return load(path, tolerance < 0 ? 0 : tolerance);
}

void texture_delete(LauncherTexture* texture) {
  if (!texture || texture->id == 0) return;
  const GLuint name = texture->id;
  glDeleteTextures(1, &name);
  // The zero id makes a second delete do nothing.
  texture->id = 0;
}

const char* str_or_empty(const char* text) { return text ? text : ""; }
