// launcher_art: draws the launcher's own pictures (pads, cartridges, brand marks, verdict
// marks, memory card, transfer pak, box-art placeholder) as 32-bit TGA files into a folder.
// The build runs it into assets/img beside the programs. Every picture is plain geometry
// drawn here, so no third-party art ships; the brand marks of the other consoles are neutral
// badges, never a maker's logo. With "--jp-codepoints FILE" it instead writes the code points
// of Dear ImGui's Japanese glyph ranges (one U+XXXX a line), the list the build cuts the
// Japanese font down to. With "--flag-sheet FOLDER FILE" it lays the two-letter flag pictures
// of FOLDER ("se.png" and so on; the public-domain set of Debian's famfamfam-flag-png) into
// the 26 x 26 sheet the launcher loads: row = first letter, column = second letter, each
// flag centred in a 16 x 12 cell, cells without a flag left transparent.
#include <imgui.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Turns plain geometry into image files in one pass. For each entry of a picture table, main makes
// a transparent Canvas, lets the entry's draw function paint on it and writes it out. Shape
// builders return closures that give a signed distance in pixels, and Canvas::fill evaluates one
// at each pixel and blends a colour over what is already there, so the order of fills is the
// stacking order, back to front. Most coordinates are fractions of the canvas size. Two other
// modes, picked by the arguments, bypass the canvas and write a code point list or a flag sheet.
struct Rgba {
  float r, g, b, a;
};

// Unpacks 0xRRGGBB into channels from 0 to 1, with alpha passed apart: 0x6e3fcf gives 110/255,
// 63/255 and 207/255, about 0.43, 0.25 and 0.81.
Rgba rgb(int hex, float a = 1.0f) {
  return {float((hex >> 16) & 0xFF) / 255.0f, float((hex >> 8) & 0xFF) / 255.0f,
          float(hex & 0xFF) / 255.0f, a};
}

// A picture in straight RGBA floats; shapes are signed distance functions (negative inside),
// so every edge gets one pixel of anti-aliasing without supersampling.
struct Canvas {
  // Both must keep matching the length of px, which is stored row by row with pixel (x, y) at y *
  // w + x.
  int w = 0, h = 0;
  std::vector<Rgba> px;
  // The canvas starts fully transparent, so whatever no shape covers stays see-through in the
  // written file.
  Canvas(int width, int height) : w(width), h(height), px(size_t(width) * height, Rgba{0, 0, 0, 0}) {}

  // Visits each canvas pixel whatever the shape's size, so parts of a shape outside the canvas are
  // simply cut off. The distance must be in pixels near the edge, because a scaled one would widen
  // or narrow the soft rim.
  void fill(const std::function<float(float, float)>& sdf, Rgba c) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Sampling at the pixel's centre keeps edges on whole coordinates sharp: for a left edge
        // at x = 1, pixel 0 is sampled at 0.5 (distance 0.5, no cover) and pixel 1 at 1.5
        // (distance -0.5, full cover).
        const float d = sdf(float(x) + 0.5f, float(y) + 0.5f);
        // Cover falls from 1 at half a pixel inside to 0 at half a pixel outside, and is one half
        // right on the edge; the colour's alpha then scales it.
        const float cover = std::clamp(0.5f - d, 0.0f, 1.0f) * c.a;
        if (cover <= 0.0f) continue;
        Rgba& p = px[size_t(y) * w + x];
        // The new colour goes over the old one: half cover on an opaque pixel gives 0.5 + 1 * 0.5
        // = 1, so opaque areas stay opaque under a soft edge.
        const float out_a = cover + p.a * (1.0f - cover);
        if (out_a <= 0.0f) continue;
        // Each colour is weighted by its alpha and the sum divided by the new alpha, since px
        // holds straight colour. White at half cover on an empty pixel thus stays white at alpha
        // 0.5; without the division it would turn grey.
        p.r = (c.r * cover + p.r * p.a * (1.0f - cover)) / out_a;
        p.g = (c.g * cover + p.g * p.a * (1.0f - cover)) / out_a;
        p.b = (c.b * cover + p.b * p.a * (1.0f - cover)) / out_a;
        // Set last, because the three channel lines above still need the old alpha.
        p.a = out_a;
      }
  }

  // Uncompressed true-colour TGA, 32 bits with 8 alpha bits, rows top to bottom.
  bool write_tga(const std::string& path) const {
    // Binary mode matters: a text stream on Windows would put an extra byte before each pixel byte
    // of value 10.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    uint8_t header[18] = {};
    // Type 2 is uncompressed true colour. The bytes left at zero mean no ID text and no colour
    // map, so the pixels follow directly after these 18 bytes.
    header[2] = 2;
    // Sizes are 16-bit, low byte first: a width of 320 is stored as 0x40, 0x01.
    header[12] = uint8_t(w & 0xFF);
    header[13] = uint8_t(w >> 8);
    header[14] = uint8_t(h & 0xFF);
    header[15] = uint8_t(h >> 8);
    header[16] = 32;
    header[17] = 0x28;  // 8 alpha bits, origin top-left
    std::fwrite(header, 1, sizeof header, f);
    std::vector<uint8_t> row(size_t(w) * 4);
    // Clamps before rounding, so a channel slightly past 1 cannot wrap around to a dark byte; 0.5
    // becomes 127.5 and rounds to 128.
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Rgba& p = px[size_t(y) * w + x];
        // TGA stores pixels as blue, green, red, alpha, hence the swap from the order in Rgba.
        row[size_t(x) * 4 + 0] = byte(p.b);
        row[size_t(x) * 4 + 1] = byte(p.g);
        row[size_t(x) * 4 + 2] = byte(p.r);
        row[size_t(x) * 4 + 3] = byte(p.a);
      }
      std::fwrite(row.data(), 1, row.size(), f);
    }
    // Closing writes out what is still buffered, so a failure in that last write also counts as a
    // failed picture.
    return std::fclose(f) == 0;
  }
};

using Sdf = std::function<float(float, float)>;

// The distance to the centre less the radius, which is exact everywhere, so the rim is equally
// soft all round.
Sdf circle(float cx, float cy, float r) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

// Shrinks the rectangle by the radius, measures the distance to that inner box and takes the
// radius off again, which rounds the corners without moving the sides. With x from 0 to 10 and
// radius 2, hx is 3; at x = 10 on the middle line qx is 2, and 2 - 2 = 0 puts the edge exactly
// there.
Sdf rounded_rect(float x0, float y0, float x1, float y1, float radius) {
  return [=](float x, float y) {
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const float hx = (x1 - x0) / 2 - radius, hy = (y1 - y0) / 2 - radius;
    const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
    // The first term measures outside the inner box and is zero within it; the second is negative
    // within it and zero outside, so just one of them counts at a time.
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) -
           radius;
  };
}

// A line with round ends, `width` across.
Sdf capsule(float ax, float ay, float bx, float by, float width) {
  // Finds the nearest point of the segment by projecting onto it and takes half the width off the
  // distance. The round ends reach half the width beyond the two given points.
  return [=](float x, float y) {
    const float dx = bx - ax, dy = by - ay;
    const float len2 = dx * dx + dy * dy;
    // Holding t within 0 and 1 is what ends the line. When both points coincide, t is 0 and the
    // shape is a plain circle instead of a division by zero.
    const float t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0f, 1.0f) : 0;
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy)) - width / 2;
  };
}

// A convex polygon given clockwise in screen space (y down).
Sdf convex(std::vector<std::pair<float, float>> pts) {
  // The result is the largest signed distance to the lines through the edges, so a point is inside
  // only if it is behind all of them. That is why the outline must be convex. The points are
  // captured by copy, so the closure may outlive the list it was built from.
  return [=](float x, float y) {
    float d = -1e9f;
    for (size_t i = 0; i < pts.size(); ++i) {
      const auto [ax, ay] = pts[i];
      const auto [bx, by] = pts[(i + 1) % pts.size()];
      // This normal points outward only for clockwise points. For the top edge from (0, 0) to (10,
      // 0) it is (0, -10), and a point 5 below gives 5 * -10 / 10 = -5, inside; the reverse order
      // would flip the sign.
      const float nx = by - ay, ny = ax - bx;
      const float len = std::hypot(nx, ny);
      d = std::max(d, ((x - ax) * nx + (y - ay) * ny) / len);
    }
    return d;
  };
}

// The smaller distance wins, so a point in either shape is inside. Filling the union once gives
// one even layer, where two fills of a translucent colour would show their overlap.
Sdf unite(Sdf a, Sdf b) {
  return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

// -- Shared parts ---------------------------------------------------------------------------

void dpad(Canvas& c, float cx, float cy, float size, Rgba colour) {
  // `size` is the full span of the cross and each bar is a third as thick. The bars are two fills
  // that overlap in the middle, which stays invisible only as long as the colour is opaque.
  const float arm = size / 2, thick = size / 3;
  c.fill(rounded_rect(cx - arm, cy - thick / 2, cx + arm, cy + thick / 2, thick * 0.2f), colour);
  c.fill(rounded_rect(cx - thick / 2, cy - arm, cx + thick / 2, cy + arm, thick * 0.2f), colour);
}

// A faint white film over the top 35 percent of a body, inset by 3 pixels. Call it after the body
// and before screens and buttons, or they would be lightened too.
void shine(Canvas& c, float x0, float y0, float x1, float y1, float radius) {
  c.fill(rounded_rect(x0 + 3, y0 + 3, x1 - 3, y0 + (y1 - y0) * 0.35f, radius * 0.7f),
         Rgba{1, 1, 1, 0.07f});
}

// A handheld held sideways: screen in the middle, D-pad left, two buttons right.
void handheld_landscape(Canvas& c, Rgba body, Rgba button) {
  const float w = float(c.w), h = float(c.h);
  // The two shoulder keys come first, so that the body, which starts at 0.1 of the height, hides
  // their lower part and they seem to stick out from behind.
  c.fill(rounded_rect(w * 0.16f, h * 0.02f, w * 0.34f, h * 0.2f, h * 0.06f), rgb(0x3a3a48));
  c.fill(rounded_rect(w * 0.66f, h * 0.02f, w * 0.84f, h * 0.2f, h * 0.06f), rgb(0x3a3a48));
  // The circles swell the sides beyond the rectangle: on a 240 x 156 canvas the rectangle starts
  // at x = 33.6 and the left circle at about 3.1. As one union they share a single edge.
  c.fill(unite(rounded_rect(w * 0.14f, h * 0.1f, w * 0.86f, h * 0.94f, h * 0.18f),
               unite(circle(w * 0.26f, h * 0.52f, h * 0.38f), circle(w * 0.74f, h * 0.52f, h * 0.38f))),
         body);
  shine(c, w * 0.14f, h * 0.1f, w * 0.86f, h * 0.94f, h * 0.18f);
  c.fill(rounded_rect(w * 0.3f, h * 0.2f, w * 0.7f, h * 0.8f, h * 0.05f), rgb(0x1b1d2a));
  c.fill(rounded_rect(w * 0.34f, h * 0.27f, w * 0.66f, h * 0.73f, h * 0.02f), rgb(0x5b7fa8));
  // A lighter band over the upper part of the screen just drawn, as a reflection.
  c.fill(rounded_rect(w * 0.34f, h * 0.27f, w * 0.66f, h * 0.42f, h * 0.02f), rgb(0x7fa6cf));
  dpad(c, w * 0.17f, h * 0.45f, h * 0.28f, rgb(0x24242e));
  c.fill(circle(w * 0.86f, h * 0.4f, h * 0.065f), button);
  c.fill(circle(w * 0.79f, h * 0.5f, h * 0.065f), button);
  c.fill(capsule(w * 0.14f, h * 0.74f, w * 0.18f, h * 0.74f, h * 0.045f), rgb(0x24242e));
  c.fill(capsule(w * 0.14f, h * 0.82f, w * 0.18f, h * 0.82f, h * 0.045f), rgb(0x24242e));
}

// A handheld held upright: screen on top, D-pad and two slanted buttons below.
void handheld_portrait(Canvas& c, Rgba body, Rgba screen_frame) {
  const float w = float(c.w), h = float(c.h);
  const float x0 = w * 0.32f, x1 = w * 0.68f;
  c.fill(rounded_rect(x0, h * 0.02f, x1, h * 0.98f, h * 0.05f), body);
  c.fill(rounded_rect(x1 - h * 0.2f, h * 0.6f, x1, h * 0.98f, h * 0.16f), body);
  shine(c, x0, h * 0.02f, x1, h * 0.98f, h * 0.05f);
  c.fill(rounded_rect(x0 + w * 0.03f, h * 0.07f, x1 - w * 0.03f, h * 0.47f, h * 0.03f), screen_frame);
  c.fill(rounded_rect(x0 + w * 0.07f, h * 0.12f, x1 - w * 0.07f, h * 0.42f, h * 0.01f), rgb(0x8fa86a));
  dpad(c, x0 + w * 0.08f, h * 0.66f, h * 0.18f, rgb(0x24242e));
  c.fill(circle(x1 - w * 0.05f, h * 0.61f, h * 0.045f), rgb(0xa83a5a));
  c.fill(circle(x1 - w * 0.11f, h * 0.67f, h * 0.045f), rgb(0xa83a5a));
  // The end point lies higher than the start, which tilts these two small keys up to the right.
  c.fill(capsule(x0 + w * 0.12f, h * 0.84f, x0 + w * 0.15f, h * 0.82f, h * 0.025f), rgb(0x5a5a66));
  c.fill(capsule(x0 + w * 0.18f, h * 0.84f, x0 + w * 0.21f, h * 0.82f, h * 0.025f), rgb(0x5a5a66));
}

// A folding handheld: two screens, the lower one in the wider half.
void handheld_dual(Canvas& c) {
  const float w = float(c.w), h = float(c.h);
  c.fill(rounded_rect(w * 0.3f, h * 0.02f, w * 0.7f, h * 0.46f, h * 0.04f), rgb(0xc9ccd6));
  c.fill(rounded_rect(w * 0.36f, h * 0.07f, w * 0.64f, h * 0.41f, h * 0.01f), rgb(0x5b7fa8));
  c.fill(rounded_rect(w * 0.22f, h * 0.5f, w * 0.78f, h * 0.98f, h * 0.06f), rgb(0xb8bcc8));
  c.fill(rounded_rect(w * 0.36f, h * 0.55f, w * 0.64f, h * 0.93f, h * 0.01f), rgb(0x6f8fb8));
  dpad(c, w * 0.29f, h * 0.68f, h * 0.14f, rgb(0x3a3a48));
  // Steps up, down, left and right from the centre. Both axes are scaled by the height, so the
  // diamond keeps its proportions on a canvas that is wider than tall.
  for (auto [dx, dy] : {std::pair{0.0f, -1.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}})
    c.fill(circle(w * 0.71f + dx * h * 0.045f, h * 0.68f + dy * h * 0.045f, h * 0.022f),
           rgb(0x3a3a48));
}

// A two-handed pad: body with grips, D-pad, face buttons, optional sticks.
void gamepad(Canvas& c, Rgba body, int face_buttons, int sticks, bool grips, Rgba face) {
  const float w = float(c.w), h = float(c.h);
  // The corner radius is half of the body's height (0.26 of 0.52), so the ends are half circles.
  Sdf shape = rounded_rect(w * 0.14f, h * 0.18f, w * 0.86f, h * 0.7f, h * 0.26f);
  // The grips join the outline before the fill. unite keeps its own copy of the old shape, so
  // assigning back to the same variable is fine.
  if (grips)
    shape = unite(shape, unite(capsule(w * 0.24f, h * 0.45f, w * 0.2f, h * 0.8f, h * 0.3f),
                               capsule(w * 0.76f, h * 0.45f, w * 0.8f, h * 0.8f, h * 0.3f)));
  c.fill(shape, body);
  shine(c, w * 0.14f, h * 0.18f, w * 0.86f, h * 0.7f, h * 0.26f);
  dpad(c, w * 0.27f, h * 0.42f, h * 0.26f, rgb(0x24242e));
  const float bx = w * 0.72f, by = h * 0.42f, r = h * 0.055f, s = h * 0.11f;
  // Four or more gives exactly four buttons in a diamond; fewer gives a row.
  if (face_buttons >= 4) {
    for (auto [dx, dy] : {std::pair{0.0f, -1.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}})
      c.fill(circle(bx + dx * s, by + dy * s, r), face);
  } else {
    // The row is centred on bx and alternates low and high. Three buttons sit at bx - s, bx and bx
    // + s, with the middle one raised; two sit at half a step either side.
    for (int i = 0; i < face_buttons; ++i)
      c.fill(circle(bx - s * (face_buttons - 1) / 2.0f + s * float(i), by + (i % 2 ? -r : r) * 0.6f, r),
             face);
  }
  c.fill(capsule(w * 0.44f, h * 0.38f, w * 0.47f, h * 0.38f, h * 0.04f), rgb(0x5a5a66));
  c.fill(capsule(w * 0.53f, h * 0.38f, w * 0.56f, h * 0.38f, h * 0.04f), rgb(0x5a5a66));
  // One stick goes left of the middle and a second mirrors it on the right; each is a lighter cap
  // drawn over a dark well.
  if (sticks >= 1) {
    c.fill(circle(w * 0.4f, h * 0.6f, h * 0.09f), rgb(0x1b1d2a));
    c.fill(circle(w * 0.4f, h * 0.6f, h * 0.06f), rgb(0x3a3a48));
  }
  if (sticks >= 2) {
    c.fill(circle(w * 0.6f, h * 0.6f, h * 0.09f), rgb(0x1b1d2a));
    c.fill(circle(w * 0.6f, h * 0.6f, h * 0.06f), rgb(0x3a3a48));
  }
}

// A flat rectangular pad: D-pad, two round buttons, two small keys.
void flat_pad(Canvas& c) {
  const float w = float(c.w), h = float(c.h);
  // A light case with a dark inlay on top; the controls go on last, over the inlay.
  c.fill(rounded_rect(w * 0.1f, h * 0.24f, w * 0.9f, h * 0.76f, h * 0.05f), rgb(0xb9bcc4));
  c.fill(rounded_rect(w * 0.14f, h * 0.32f, w * 0.86f, h * 0.68f, h * 0.03f), rgb(0x2a2a33));
  dpad(c, w * 0.26f, h * 0.5f, h * 0.26f, rgb(0x4a4a55));
  c.fill(capsule(w * 0.42f, h * 0.54f, w * 0.47f, h * 0.54f, h * 0.05f), rgb(0x6a6a75));
  c.fill(capsule(w * 0.53f, h * 0.54f, w * 0.58f, h * 0.54f, h * 0.05f), rgb(0x6a6a75));
  c.fill(circle(w * 0.68f, h * 0.52f, h * 0.07f), rgb(0xc23a3a));
  c.fill(circle(w * 0.79f, h * 0.52f, h * 0.07f), rgb(0xc23a3a));
}

// Our own mark: a disc with a tide wave across it.
void tide_mark(Canvas& c, float cx, float cy, float r) {
  c.fill(circle(cx, cy, r), rgb(0x6e3fcf));
  // The smaller, lighter disc is shifted up and left, which leaves a dark crescent at the lower
  // right as shading.
  c.fill(circle(cx - r * 0.18f, cy - r * 0.2f, r * 0.78f), rgb(0x9a5cff));
  // Three wave rows at 0.05, 0.33 and 0.61 of the radius below the centre, fading from alpha 0.9
  // through 0.7 to 0.5.
  for (int i = 0; i < 3; ++i) {
    const float y = cy + r * (0.05f + 0.28f * float(i));
    for (int k = 0; k < 4; ++k) {
      // Each crest is 0.42 of the radius long, rising over the first 0.2 and falling over the
      // other 0.22, so it ends exactly where the next one starts and the row reads as one wave.
      const float x = cx - r * 0.8f + r * 0.42f * float(k);
      c.fill(capsule(x, y, x + r * 0.2f, y - r * 0.12f, r * 0.1f), rgb(0xffffff, 0.9f - 0.2f * i));
      c.fill(capsule(x + r * 0.2f, y - r * 0.12f, x + r * 0.42f, y, r * 0.1f),
             rgb(0xffffff, 0.9f - 0.2f * i));
    }
  }
}

// A neutral badge for another console: a rounded plate with a few plain shapes.
void badge(Canvas& c, Rgba plate, Rgba mark, int shape) {
  const float w = float(c.w), h = float(c.h);
  c.fill(rounded_rect(1, 1, w - 1, h - 1, h * 0.22f), plate);
  for (int i = 0; i < 3; ++i) {
    // Centres at 0.28, 0.5 and 0.72 of the width keep the three marks symmetric. On a 192 x 64
    // badge they are about 42 pixels apart and 33 wide, so they do not touch.
    const float cx = w * (0.28f + 0.22f * float(i)), cy = h * 0.5f, s = h * 0.26f;
    switch (shape) {
      case 0: c.fill(circle(cx, cy, s), mark); break;
      case 1: c.fill(rounded_rect(cx - s, cy - s, cx + s, cy + s, s * 0.3f), mark); break;
      // Top, lower right, lower left: clockwise, as convex needs.
      case 2: c.fill(convex({{cx, cy - s}, {cx + s, cy + s}, {cx - s, cy + s}}), mark); break;
      default: c.fill(capsule(cx - s, cy + s * 0.6f, cx + s, cy - s * 0.6f, s * 0.6f), mark); break;
    }
  }
}

// Kinds are 0 for a tick, 1 for a warning triangle, 2 for a cross and 3 for a dash. Everything is
// scaled by the width alone, so the canvas should be square.
void verdict(Canvas& c, int kind) {
  const float s = float(c.w);
  if (kind == 1) {
    c.fill(convex({{s * 0.5f, s * 0.06f}, {s * 0.96f, s * 0.9f}, {s * 0.04f, s * 0.9f}}),
           rgb(0xf5b23c));
    c.fill(capsule(s * 0.5f, s * 0.36f, s * 0.5f, s * 0.6f, s * 0.1f), rgb(0x1b1d2a));
    c.fill(circle(s * 0.5f, s * 0.75f, s * 0.06f), rgb(0x1b1d2a));
    return;
  }
  // Indexed by kind, which must be 0 to 3. Slot 1 is only a filler, since the triangle has already
  // returned with its own colour.
  const int colours[4] = {0x46e39b, 0, 0xe5484d, 0x6b7080};
  c.fill(circle(s / 2, s / 2, s * 0.46f), rgb(colours[kind]));
  const Rgba ink = rgb(0xffffff);
  if (kind == 0) {
    // The tick's two strokes share the point (0.44, 0.68), where their round ends merge into a
    // clean corner.
    c.fill(capsule(s * 0.28f, s * 0.52f, s * 0.44f, s * 0.68f, s * 0.11f), ink);
    c.fill(capsule(s * 0.44f, s * 0.68f, s * 0.72f, s * 0.34f, s * 0.11f), ink);
  } else if (kind == 2) {
    c.fill(capsule(s * 0.32f, s * 0.32f, s * 0.68f, s * 0.68f, s * 0.11f), ink);
    c.fill(capsule(s * 0.68f, s * 0.32f, s * 0.32f, s * 0.68f, s * 0.11f), ink);
  } else {
    c.fill(capsule(s * 0.3f, s * 0.5f, s * 0.7f, s * 0.5f, s * 0.11f), ink);
  }
}

void memory_card(Canvas& c) {
  const float w = float(c.w), h = float(c.h);
  // Five points clockwise; the step from (0.8, 0.02) to (0.96, 0.16) cuts off the upper right
  // corner.
  c.fill(convex({{w * 0.04f, h * 0.02f}, {w * 0.8f, h * 0.02f}, {w * 0.96f, h * 0.16f},
                 {w * 0.96f, h * 0.98f}, {w * 0.04f, h * 0.98f}}),
         rgb(0x4a4f63));
  c.fill(rounded_rect(w * 0.14f, h * 0.14f, w * 0.86f, h * 0.56f, 3), rgb(0xd9dbe3));
  c.fill(rounded_rect(w * 0.22f, h * 0.24f, w * 0.78f, h * 0.3f, 2), rgb(0x9a5cff));
  c.fill(rounded_rect(w * 0.22f, h * 0.36f, w * 0.6f, h * 0.42f, 2), rgb(0x8c90a0));
  // Six contacts 0.125 of the width apart and 0.08 wide, running from 0.14 to 0.845 and so roughly
  // lining up with the label above.
  for (int i = 0; i < 6; ++i) {
    const float x = w * (0.14f + 0.125f * float(i));
    c.fill(rounded_rect(x, h * 0.72f, x + w * 0.08f, h * 0.94f, 1.5f), rgb(0xd8b04a));
  }
}

// A cartridge: body with a label; colour 0 is the empty slot's outline only.
void cartridge(Canvas& c, int colour) {
  const float w = float(c.w), h = float(c.h);
  // Indexed by `colour`, which must be 0 to 4. Entry 0 is not used for drawing, because the empty
  // slot returns before the body is filled.
  const int bodies[5] = {0x3a3d4c, 0xc0393b, 0x3a62c0, 0xe0b43a, 0x3aa05a};
  const Sdf body = convex({{w * 0.14f, h * 0.04f}, {w * 0.86f, h * 0.04f}, {w * 0.94f, h * 0.2f},
                           {w * 0.94f, h * 0.96f}, {w * 0.06f, h * 0.96f}, {w * 0.06f, h * 0.2f}});
  if (colour == 0) {
    // Taking the absolute distance less 1.5 turns the solid shape into a band 3 pixels wide along
    // its edge, with the inside left transparent.
    c.fill([&](float x, float y) { return std::fabs(body(x, y)) - 1.5f; }, rgb(0x8c90a0, 0.8f));
    return;
  }
  c.fill(body, rgb(bodies[colour]));
  c.fill(rounded_rect(w * 0.18f, h * 0.26f, w * 0.82f, h * 0.7f, 4), rgb(0xeceef4));
  c.fill(rounded_rect(w * 0.26f, h * 0.36f, w * 0.74f, h * 0.46f, 2), rgb(bodies[colour]));
  // The ribs are translucent, so each takes a darker tone of the body colour and the table needs
  // no second shade.
  for (int i = 0; i < 5; ++i) {
    const float x = w * (0.2f + 0.13f * float(i));
    c.fill(rounded_rect(x, h * 0.8f, x + w * 0.07f, h * 0.92f, 1), rgb(0x24242e, 0.6f));
  }
}

void transfer_pak(Canvas& c) {
  const float w = float(c.w), h = float(c.h);
  // The housing of the slot is drawn after the body and overlaps its top edge, so the two read as
  // one piece with the dark opening in front.
  c.fill(rounded_rect(w * 0.08f, h * 0.3f, w * 0.92f, h * 0.96f, h * 0.08f), rgb(0x5a5f73));
  c.fill(rounded_rect(w * 0.24f, h * 0.04f, w * 0.76f, h * 0.4f, h * 0.04f), rgb(0x3a3d4c));
  c.fill(rounded_rect(w * 0.3f, h * 0.08f, w * 0.7f, h * 0.32f, h * 0.02f), rgb(0x1b1d2a));
  c.fill(rounded_rect(w * 0.18f, h * 0.56f, w * 0.82f, h * 0.7f, h * 0.03f), rgb(0x8c90a0));
}

void boxart_placeholder(Canvas& c) {
  const float w = float(c.w), h = float(c.h);
  c.fill(rounded_rect(0, 0, w, h, w * 0.05f), rgb(0x141a28));
  c.fill(rounded_rect(w * 0.04f, h * 0.04f, w * 0.96f, h * 0.96f, w * 0.04f), rgb(0x1b2335));
  for (int i = 0; i < 4; ++i) {
    const float y = h * (0.62f + 0.07f * float(i));
    c.fill(capsule(w * 0.12f, y, w * 0.88f, y - h * 0.04f, h * 0.02f), rgb(0x2b3550));
  }
  // Drawn after the streaks because it overlaps them: at 320 x 320 the disc reaches down to y =
  // 198.4, while the first streak passes the middle at 192.
  tide_mark(c, w * 0.5f, h * 0.4f, w * 0.22f);
}

void wordmark(Canvas& c) {
  const float h = float(c.h);
  const int colours[4] = {0xe03a2f, 0x3473e0, 0x3aa05a, 0xe0b43a};
  for (int i = 0; i < 4; ++i) {
    // Tiles and gaps are scaled by the height. At 480 x 40 the tiles start at 8, 52, 96 and 140
    // and the last ends at 172, ahead of the bar that begins near 186 and takes up the remaining
    // width.
    const float x = h * 0.2f + h * 1.1f * float(i);
    c.fill(rounded_rect(x, h * 0.1f, x + h * 0.8f, h * 0.9f, h * 0.12f), rgb(colours[i]));
  }
  c.fill(capsule(h * 4.8f, h * 0.5f, float(c.w) - h * 0.5f, h * 0.5f, h * 0.28f), rgb(0xd9dbe3));
}

// One row of the table in main: the file name within the output folder, the canvas size in pixels
// and the function that paints it, either a drawing function itself or a lambda that fixes its
// colours and options.
struct Picture {
  const char* name;
  int w, h;
  std::function<void(Canvas&)> draw;
};

bool write_japanese_codepoints(const char* path) {
  ImFontAtlas atlas;
  const ImWchar* ranges = atlas.GetGlyphRangesJapanese();
  std::FILE* f = std::fopen(path, "w");
  if (!f) return false;
  // The ranges are pairs of first and last code point, both included, and a zero ends the list. A
  // pair 0x20, 0xFF would give 224 lines, from U+0020 to U+00FF.
  for (; ranges[0]; ranges += 2)
    for (unsigned c = ranges[0]; c <= ranges[1]; ++c) std::fprintf(f, "U+%04X\n", c);
  return std::fclose(f) == 0;
}

// The cell size fixes the whole layout, a sheet of 416 x 312 pixels, so code that cuts flags out
// of it must use the same numbers.
constexpr int kFlagCellW = 16, kFlagCellH = 12;

// The sheet from the flags of `folder`; false when no flag could be placed or the file
// cannot be written.
bool write_flag_sheet(const std::string& folder, const std::string& out) {
  const int w = 26 * kFlagCellW, h = 26 * kFlagCellH;
  std::vector<uint8_t> sheet(size_t(w) * size_t(h) * 4, 0);
  int placed = 0;
  for (char a = 'a'; a <= 'z'; ++a)
    for (char b = 'a'; b <= 'z'; ++b) {
      // The string comes first in the sum, so both letters are appended as characters rather than
      // added as numbers.
      const std::string path = folder + "/" + a + b + ".png";
      int fw = 0, fh = 0, channels = 0;
      // Asking for 4 channels makes every decoded flag RGBA, whatever the file holds, so the row
      // copy below can count on 4 bytes a pixel.
      uint8_t* flag = stbi_load(path.c_str(), &fw, &fh, &channels, 4);
      // Most letter pairs are no country code, so a picture that does not load is skipped without
      // a message.
      if (!flag) continue;
      // A larger flag would spill into the neighbouring cells.
      if (fw <= kFlagCellW && fh <= kFlagCellH) {
        // For "se" the cell is column 4, row 18. A 16 x 11 flag lands at x = 64, y = 216; the
        // spare row, halved to 0, ends up below it.
        const int x0 = (b - 'a') * kFlagCellW + (kFlagCellW - fw) / 2;
        const int y0 = (a - 'a') * kFlagCellH + (kFlagCellH - fh) / 2;
        // Copied row by row, because a row of the sheet is longer than a row of the flag.
        for (int y = 0; y < fh; ++y)
          std::copy_n(flag + size_t(y) * size_t(fw) * 4, size_t(fw) * 4,
                      sheet.begin() + (ptrdiff_t(y0 + y) * w + x0) * 4);
        ++placed;
      } else {
        std::fprintf(stderr, "launcher_art: %s is larger than a %dx%d cell, left out\n",
                     path.c_str(), kFlagCellW, kFlagCellH);
      }
      // Reached for placed and for oversized flags alike; the skip above has nothing to free.
      stbi_image_free(flag);
    }
  // Single missing flags are normal, but none at all points to a wrong folder, so no blank sheet
  // is written.
  if (placed == 0) {
    std::fprintf(stderr, "launcher_art: no flag pictures in %s\n", folder.c_str());
    return false;
  }
  if (!stbi_write_png(out.c_str(), w, h, 4, sheet.data(), w * 4)) {
    std::fprintf(stderr, "launcher_art: cannot write %s\n", out.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Exit codes are 0 for success, 1 when something could not be written or no flag was found, and 2
// for wrong usage.
int main(int argc, char** argv) {
  // write_flag_sheet prints its own errors, so only its result is passed on here, unlike the code
  // point mode below.
  if (argc == 4 && std::string(argv[1]) == "--flag-sheet")
    return write_flag_sheet(argv[2], argv[3]) ? 0 : 1;
  if (argc == 3 && std::string(argv[1]) == "--jp-codepoints") {
    if (write_japanese_codepoints(argv[2])) return 0;
    std::fprintf(stderr, "launcher_art: cannot write %s\n", argv[2]);
    return 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: launcher_art OUTPUT_FOLDER | --jp-codepoints FILE | --flag-sheet FOLDER FILE\n");
    return 2;
  }
  const std::vector<Picture> pictures = {
      {"pad_gba.tga", 240, 156, [](Canvas& c) { handheld_landscape(c, rgb(0x5a4fcf), rgb(0x2a2a36)); }},
      {"pad.tga", 240, 156, [](Canvas& c) { gamepad(c, rgb(0xb9bcc8), 4, 0, true, rgb(0x6e3fcf)); }},
      {"pad_analog.tga", 240, 156, [](Canvas& c) { gamepad(c, rgb(0x8c90a0), 4, 2, true, rgb(0x3a62c0)); }},
      {"pad_digital.tga", 240, 156, [](Canvas& c) { gamepad(c, rgb(0xb9bcc8), 4, 0, true, rgb(0x3a62c0)); }},
      {"pad_n64.tga", 240, 156, [](Canvas& c) { gamepad(c, rgb(0x6b7080), 2, 1, true, rgb(0x3473e0)); }},
      {"pad_nes.tga", 240, 156, flat_pad},
      {"pad_genesis.tga", 240, 156, [](Canvas& c) { gamepad(c, rgb(0x4a4f63), 3, 0, false, rgb(0xb9bcc8)); }},
      {"pad_gb.tga", 240, 156, [](Canvas& c) { handheld_portrait(c, rgb(0xc9c9c2), rgb(0x4a4f63)); }},
      {"pad_gbc.tga", 240, 156, [](Canvas& c) { handheld_portrait(c, rgb(0x8a4fcf), rgb(0x2a2a36)); }},
      {"pad_nds.tga", 240, 156, handheld_dual},
      {"brand_mark.tga", 128, 96, [](Canvas& c) { tide_mark(c, 64, 48, 44); }},
      {"brand_psx.tga", 192, 64, [](Canvas& c) { badge(c, rgb(0x1a2a55), rgb(0x2e7dff), 0); }},
      {"brand_nes.tga", 192, 64, [](Canvas& c) { badge(c, rgb(0x3a1414), rgb(0xe53227), 1); }},
      {"brand_genesis.tga", 192, 64, [](Canvas& c) { badge(c, rgb(0x10243a), rgb(0x17a2e6), 3); }},
      {"brand_gb.tga", 192, 64, [](Canvas& c) { badge(c, rgb(0x232b14), rgb(0x8bac0f), 1); }},
      {"brand_gbc.tga", 192, 64, [](Canvas& c) { badge(c, rgb(0x2e1430), rgb(0xdb3d9d), 2); }},
      {"brand_nds.tga", 192, 64, [](Canvas& c) { badge(c, rgb(0x0e2a30), rgb(0x14c9e2), 0); }},
      {"wordmark_n64.tga", 480, 40, wordmark},
      {"verdict_ok.tga", 64, 64, [](Canvas& c) { verdict(c, 0); }},
      {"verdict_warn.tga", 64, 64, [](Canvas& c) { verdict(c, 1); }},
      {"verdict_bad.tga", 64, 64, [](Canvas& c) { verdict(c, 2); }},
      {"verdict_none.tga", 64, 64, [](Canvas& c) { verdict(c, 3); }},
      {"memcard.tga", 74, 82, memory_card},
      {"tpak_empty.tga", 96, 96, transfer_pak},
      {"cart_empty.tga", 80, 96, [](Canvas& c) { cartridge(c, 0); }},
      {"cart_red.tga", 80, 96, [](Canvas& c) { cartridge(c, 1); }},
      {"cart_blue.tga", 80, 96, [](Canvas& c) { cartridge(c, 2); }},
      {"cart_yellow.tga", 80, 96, [](Canvas& c) { cartridge(c, 3); }},
      {"cart_green.tga", 80, 96, [](Canvas& c) { cartridge(c, 4); }},
      {"boxart.tga", 320, 320, boxart_placeholder},
  };
  for (const Picture& p : pictures) {
    // A new canvas for each picture, so nothing carries over from the one before.
    Canvas canvas(p.w, p.h);
    p.draw(canvas);
    const std::string path = std::string(argv[1]) + "/" + p.name;
    // The first failure ends the run and leaves the files already written in place. The output
    // folder must exist, since opening a file does not create it.
    if (!canvas.write_tga(path)) {
      std::fprintf(stderr, "launcher_art: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
