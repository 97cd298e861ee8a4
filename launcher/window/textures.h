// Pictures of the launcher: the asset path rule (relative paths live beside the
// executable), RGBA decoding of PNG and TGA files through stb_image, corner-colour keying
// for pictures without alpha, and OpenGL textures. A picture that does not load gives a
// texture with id 0; the pages then draw their placeholder.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/window_state.h"  // LauncherTexture, LauncherTextureSet

// The absolute form of an asset path: backslashes become "/"; a path beginning with "/"
// or "\" or with a drive letter, ":" and a slash is kept; anything else is appended to the
// executable's folder. Null and empty give the folder itself.
std::string assets_resolve_path(const char* path);

// RGBA, 8 bits a channel; null for a null or empty path, a file that does not decode or a
// size that is not positive. Free with image_free.
uint8_t* image_load_rgba(const char* path, int32_t* width, int32_t* height);
void image_free(uint8_t* pixels);
// Gives alpha 0 to every pixel whose red, green and blue each lie within `tolerance` of the
// top-left pixel's (negative tolerances count as 0).
void image_key_corner(uint8_t* rgba, int32_t width, int32_t height, int32_t tolerance);

LauncherTexture texture_load(const char* path);
LauncherTexture texture_load_keyed(const char* path, int32_t tolerance);
void texture_delete(LauncherTexture* texture);
// True when a TGA header (18 bytes) can be read and says 32 bits per pixel.
bool tga_has_alpha(const char* path);

// Null reads as "" (texts handed to Dear ImGui).
const char* str_or_empty(const char* text);
