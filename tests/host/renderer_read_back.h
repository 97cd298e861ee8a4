// The renderer's output read back just before it is shown, for the windowed tests that check
// the presented picture: in output pixels, with the frame's logical size and viewport set
// aside for the read and put back after it, so the frame presents as it would have.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host_test {

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;  // RGB24, rows top down
  const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * w + x) * 3]; }
};

// `area` of the output (the whole output when null).
inline Picture renderer_read_back(SDL_Renderer* r, const SDL_Rect* area = nullptr) {
  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(r, &lw, &lh);
  SDL_Rect vp;
  SDL_RenderGetViewport(r, &vp);
  SDL_RenderSetLogicalSize(r, 0, 0);
  SDL_RenderSetViewport(r, nullptr);
  Picture out;
  if (area) {
    out.w = area->w;
    out.h = area->h;
  } else {
    SDL_GetRendererOutputSize(r, &out.w, &out.h);
  }
  out.rgb.assign(size_t(out.w) * out.h * 3, 0);
  SDL_RenderReadPixels(r, area, SDL_PIXELFORMAT_RGB24, out.rgb.data(), out.w * 3);
  if (lw > 0) SDL_RenderSetLogicalSize(r, lw, lh);
  SDL_RenderSetViewport(r, &vp);
  return out;
}

}  // namespace host_test
