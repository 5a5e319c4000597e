// Paints the viewer's 19 BMP images from code and writes them into a folder
// (Data by default), so anyone can remake or change them.
//
//   make-images [folder]

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/scene_images.h"

namespace {

// Channels run from 0 to 1, and alpha starts at 1, so a colour built without touching alpha is
// fully opaque.
struct Colour {
  float r = 0, g = 0, b = 0, a = 1;
};

// Scales 0–255 inputs to 0–1 and always gives alpha 1; Rgb(255, 128, 0) gives about (1, 0.502, 0).
Colour Rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

Colour Mix(Colour from, Colour to, float t) {
  // Clamping lets painters pass unbounded distances such as hypot(...) * 2.6 and simply get the
  // end colour past the range; Mix(a, b, 1.7) equals b.
  t = std::clamp(t, 0.0f, 1.0f);
  return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
          from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
}

// Only r, g and b are scaled and alpha is kept, so Paint must set alpha on its own after averaging
// with Shade.
Colour Shade(Colour colour, float factor) {
  return {colour.r * factor, colour.g * factor, colour.b * factor, colour.a};
}

struct Vec {
  float x, y, z;
};

Vec Normalized(Vec v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A zero vector has no direction, so callers must pass a non-zero one.
  return {v.x / length, v.y / length, v.z / length};
}

float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// ---- Noise: deterministic value noise, so every run paints the same files.

float Hash(int x, int y, int z) {
  // Unsigned multiplies wrap, so negative lattice coordinates are handled too and the same three
  // integers always give the same value.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                    static_cast<std::uint32_t>(y) * 668265263u +
                    static_cast<std::uint32_t>(z) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // Keeps the low 24 bits and divides by their maximum, so the result lies from 0 to 1 inclusive.
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / 16777215.0f;
}

// Smoothstep 3t² − 2t³: maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends, so the
// noise has no creases along lattice lines.
float Smooth(float t) { return t * t * (3 - 2 * t); }

float Noise(float x, float y, float z) {
  // floor, not truncation, so negative coordinates pick the cell below: -0.5 gives -1, where a
  // cast would give 0.
  const int ix = static_cast<int>(std::floor(x));
  const int iy = static_cast<int>(std::floor(y));
  const int iz = static_cast<int>(std::floor(z));
  // Smoothed fractions are the blend weights; x = 2.25 gives ix = 2 and fx = Smooth(0.25) =
  // 0.15625.
  const float fx = Smooth(x - ix), fy = Smooth(y - iy), fz = Smooth(z - iz);
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  // Blends the four hashed corners of one z layer, first across x, then across y; the last line
  // blends the two layers across z.
  auto plane = [&](int dz) {
    return lerp(lerp(Hash(ix, iy, iz + dz), Hash(ix + 1, iy, iz + dz), fx),
                lerp(Hash(ix, iy + 1, iz + dz), Hash(ix + 1, iy + 1, iz + dz), fx), fy);
  };
  return lerp(plane(0), plane(1), fz);
}

// Sum of octaves, about 0 to 1.
float Fractal(float x, float y, float z, int octaves) {
  // Each octave has half the weight of the one before, and its coordinates are scaled by 2.03.
  // Dividing by the weight sum makes the result a weighted average of noise values; with 3
  // octaves, total is 0.875. octaves must be at least 1, or total stays 0.
  float sum = 0, weight = 0.5f, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += Noise(x, y, z) * weight;
    total += weight;
    x *= 2.03f;
    y *= 2.03f;
    z *= 2.03f;
    weight *= 0.5f;
  }
  return sum / total;
}

// ---- Shapes, in picture coordinates: x to the right, y downwards, 0 to 1.

bool InEllipse(float x, float y, float cx, float cy, float rx, float ry) {
  // Scales the offset so the ellipse becomes a unit circle; points on the boundary count as
  // inside, and rx and ry must be non-zero.
  const float dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1;
}

bool InCircle(float x, float y, float cx, float cy, float r) {
  return InEllipse(x, y, cx, cy, r, r);
}

bool InRect(float x, float y, float left, float top, float right, float bottom) {
  return x >= left && x <= right && y >= top && y <= bottom;
}

bool InRoundRect(float x, float y, float left, float top, float right, float bottom,
                 float radius) {
  // Clamping to the rectangle shrunk by radius gives the corner circle's centre in a corner region
  // and the point itself elsewhere. For rect 0..1 with radius 0.1, (0.02, 0.02) clamps to (0.1,
  // 0.1), which is 0.113 away, so it is outside; (0.5, 0.02) clamps to (0.5, 0.1), which is 0.08
  // away, so it is inside.
  const float cx = std::clamp(x, left + radius, right - radius);
  const float cy = std::clamp(y, top + radius, bottom - radius);
  return InRect(x, y, left, top, right, bottom) && InCircle(x, y, cx, cy, radius);
}

// ---- The pictures.

using Painter = Colour (*)(float x, float y);

Colour Grass(float x, float y) {
  // Broad fractal noise picks a colour between two greens; the second noise runs at frequency 64
  // across x and 9 down y, so its streaks are narrow and tall.
  const float n = Fractal(x * 16, y * 16, 1, 4);
  const float blade = Noise(x * 64, y * 9, 2);
  return Shade(Mix(Rgb(60, 120, 40), Rgb(110, 170, 60), n), 0.8f + 0.3f * blade);
}

Colour Planks(float x, float y) {
  // Four planks down the picture; the plank index shifts the grain in x and gives each plank its
  // own Hash brightness from 0.85 to 1.15.
  const int plank = static_cast<int>(y * 4);
  const float grain = Fractal(x * 3 + plank * 7.0f, y * 60, 3, 3);
  Colour wood = Mix(Rgb(150, 100, 55), Rgb(190, 140, 85), grain);
  wood = Shade(wood, 0.85f + 0.3f * Hash(plank, 0, 5));
  const float inPlank = y * 4 - plank;
  // The top and bottom 6% of each plank become a dark seam.
  if (inPlank < 0.06f || inPlank > 0.94f) return Rgb(70, 45, 25);
  return wood;
}

Colour Checker(float x, float y) {
  // 8 by 8 squares; the parity of the summed cell indices alternates the colours like a board.
  const bool odd = (static_cast<int>(x * 8) + static_cast<int>(y * 8)) % 2 == 1;
  return odd ? Rgb(230, 230, 230) : Rgb(60, 60, 70);
}

Colour Marker(float x, float y) {
  // Hazard stripes with a hot centre: bright from any side and distance.
  const bool stripe = static_cast<int>(std::floor((x + y) * 4)) % 2 == 0;
  // The parity of floor((x + y) * 4) gives diagonal bands.
  Colour colour = stripe ? Rgb(255, 235, 0) : Rgb(255, 120, 0);
  const float centre = std::hypot(x - 0.5f, y - 0.5f);
  // Pale yellow at the centre reaches the stripe colour 1/3.2 ≈ 0.31 away from it.
  colour = Mix(Rgb(255, 255, 210), colour, centre * 3.2f);
  // A red frame 6% wide on every side is drawn over everything else.
  if (x < 0.06f || x > 0.94f || y < 0.06f || y > 0.94f) colour = Rgb(255, 40, 40);
  return colour;
}

Colour Apple(float x, float y) {
  // Each later test overwrites the colour, so the layers go back to front: table, plate, body,
  // shine, stem, leaf.
  Colour colour = Mix(Rgb(250, 240, 205), Rgb(235, 215, 170), Fractal(x * 6, y * 6, 4, 3));
  if (InEllipse(x, y, 0.5f, 0.78f, 0.42f, 0.12f)) colour = Rgb(240, 240, 245);  // plate
  if (InEllipse(x, y, 0.5f, 0.78f, 0.34f, 0.08f)) colour = Rgb(222, 222, 230);
  // The body is the union of three circles, minus a notch circle at the top where the stem sits.
  const bool body = (InCircle(x, y, 0.39f, 0.52f, 0.23f) || InCircle(x, y, 0.61f, 0.52f, 0.23f) ||
                     InCircle(x, y, 0.5f, 0.62f, 0.22f)) &&
                    !InCircle(x, y, 0.5f, 0.22f, 0.1f);
  if (body) {
    // Darkens with distance from a highlight at (0.4, 0.45) and is fully dark red beyond 1/2.6 ≈
    // 0.38.
    colour = Mix(Rgb(235, 40, 35), Rgb(140, 10, 15), std::hypot(x - 0.4f, y - 0.45f) * 2.6f);
    if (InEllipse(x, y, 0.36f, 0.42f, 0.05f, 0.08f)) colour = Rgb(255, 200, 190);  // shine
  }
  if (InRect(x, y, 0.485f, 0.16f, 0.515f, 0.34f)) colour = Rgb(100, 60, 25);  // stem
  const float lx = x - 0.6f, ly = y - 0.2f;  // leaf, tilted
  // The offset is rotated by a matrix with 0.8 and 0.6 (0.8² + 0.6² = 1, so it is a pure rotation)
  // before an axis-aligned ellipse test, which tilts the leaf.
  if (InEllipse(lx * 0.8f + ly * 0.6f, -lx * 0.6f + ly * 0.8f, 0, 0, 0.11f, 0.045f)) {
    colour = Rgb(60, 160, 50);
  }
  return colour;
}

Colour Coffee(float x, float y) {
  // Like Apple, later layers overwrite earlier ones: background, beans, steam, handle, mug, band,
  // coffee.
  Colour colour = Mix(Rgb(215, 180, 130), Rgb(190, 150, 100), Fractal(x * 5, y * 5, 6, 3));
  // Beans in the corners.
  const float beans[][2] = {{0.12f, 0.12f}, {0.88f, 0.12f}, {0.12f, 0.9f}, {0.9f, 0.88f}};
  for (const auto& bean : beans) {
    if (InEllipse(x, y, bean[0], bean[1], 0.07f, 0.05f)) {
      // A crease: pixels within 0.008 of a sine curve through the bean's centre are dark, and the
      // rest of the bean is mid-brown.
      colour = std::fabs(y - bean[1] - 0.01f * std::sin((x - bean[0]) * 40)) < 0.008f
                   ? Rgb(40, 20, 10)
                   : Rgb(100, 55, 25);
    }
  }
  // Steam.
  for (float sx : {0.38f, 0.47f, 0.56f}) {
    // Each wisp's phase depends on sx, so the three lines do not sway in step.
    const float wave = sx + 0.03f * std::sin(y * 22 + sx * 30);
    if (y > 0.08f && y < 0.3f && std::fabs(x - wave) < 0.012f) colour = Rgb(250, 250, 250);
  }
  // Handle, then the mug, then the coffee at its rim.
  if (x > 0.66f && InCircle(x, y, 0.69f, 0.6f, 0.14f) && !InCircle(x, y, 0.69f, 0.6f, 0.08f)) {
    colour = Rgb(225, 225, 230);
  }
  if (InRoundRect(x, y, 0.24f, 0.38f, 0.7f, 0.88f, 0.07f) ||
      InEllipse(x, y, 0.47f, 0.38f, 0.23f, 0.06f)) {
    // t runs from 0 at the mug's left edge (0.24) to 1 at its right edge (0.7), shading it left to
    // right.
    colour = Mix(Rgb(250, 250, 252), Rgb(190, 190, 200), (x - 0.24f) / 0.46f);
    if (InRect(x, y, 0.33f, 0.55f, 0.61f, 0.72f)) colour = Rgb(150, 30, 30);  // band
  }
  // The coffee ellipse sits just inside the rim ellipse and is drawn last, so a thin white lip
  // stays around it.
  if (InEllipse(x, y, 0.47f, 0.385f, 0.2f, 0.045f)) colour = Rgb(75, 40, 20);
  return colour;
}

Colour Water(float x, float y) {
  Colour colour = Mix(Rgb(225, 240, 255), Rgb(170, 210, 245), y);
  const float cx = 0.5f, cy = 0.62f, r = 0.27f, tip = 0.08f;
  bool drop = InCircle(x, y, cx, cy, r);
  if (y >= tip && y < cy) {
    // The upper half-width grows from 0 at the tip to r at cy (1.5707964 is π/2), matching the
    // circle's width where they meet. Halfway, at y = 0.35: sin(π/4)^1.6 ≈ 0.574, so the
    // half-width is about 0.155.
    const float halfWidth = r * std::pow(std::sin(1.5707964f * (y - tip) / (cy - tip)), 1.6f);
    drop = drop || std::fabs(x - cx) < halfWidth;
  }
  if (drop) {
    colour = Mix(Rgb(90, 185, 255), Rgb(10, 80, 200), std::hypot(x - 0.42f, y - 0.5f) * 2.8f);
    if (InEllipse(x, y, 0.4f, 0.58f, 0.05f, 0.1f)) colour = Rgb(235, 248, 255);
  }
  return colour;
}

Colour Bricks(float x, float y) {
  // Eight rows of four bricks; odd rows shift half a brick. At y = 0.2 and x = 0.1: row 1, shifted
  // 0.9, column 0, u 0.9.
  const int row = static_cast<int>(y * 8);
  const float shifted = x * 4 + (row % 2 == 1 ? 0.5f : 0.0f);
  // The modulo makes the half brick at the right end of an odd row (shifted up to 4.5) share
  // column 0's colour with the half brick at its left end.
  const int column = static_cast<int>(shifted) % 4;
  const float u = shifted - std::floor(shifted);
  const float v = y * 8 - row;
  // u and v are the fractions within one brick; since bricks are 1/4 wide and 1/8 tall, 4% and 8%
  // both give a joint 0.01 of the picture thick.
  if (u < 0.04f || u > 0.96f || v < 0.08f || v > 0.92f) {
    return Mix(Rgb(200, 195, 185), Rgb(160, 155, 145), Noise(x * 90, y * 90, 7));
  }
  const Colour brick = Mix(Rgb(170, 65, 40), Rgb(120, 45, 30), Hash(column, row, 8));
  return Shade(brick, 0.85f + 0.3f * Fractal(x * 40, y * 40, 9, 3));
}

Colour Fridge(float x, float y) {
  Colour colour = Mix(Rgb(248, 250, 252), Rgb(205, 212, 220), x);
  if (x < 0.05f || x > 0.95f || y < 0.03f || y > 0.97f) colour = Rgb(120, 125, 135);
  if (std::fabs(y - 0.36f) < 0.015f) colour = Rgb(90, 95, 105);  // freezer door gap
  if (InRoundRect(x, y, 0.78f, 0.1f, 0.84f, 0.3f, 0.03f) ||
      InRoundRect(x, y, 0.78f, 0.43f, 0.84f, 0.72f, 0.03f)) {
    colour = Rgb(150, 155, 165);
  }
  if (InRoundRect(x, y, 0.14f, 0.08f, 0.36f, 0.14f, 0.02f)) colour = Rgb(40, 110, 200);  // badge
  return colour;
}

Colour Bed(float x, float y) {
  Colour colour = Rgb(130, 85, 45);  // frame
  if (InRect(x, y, 0.07f, 0.1f, 0.93f, 0.95f)) {
    colour = Rgb(60, 90, 185);  // blanket, quilted in diamonds
    // fmod keeps the dividend's sign, and x*6 − y*6 can reach −6, so +10 keeps it positive. d is
    // an L1 distance from each diagonal cell's centre, so d < 0.06 is a small diamond.
    const float d = std::fabs(std::fmod(x * 6 + y * 6, 1.0f) - 0.5f) +
                    std::fabs(std::fmod(x * 6 - y * 6 + 10, 1.0f) - 0.5f);
    if (d < 0.06f) colour = Rgb(90, 125, 215);
    if (y < 0.42f) colour = Rgb(245, 245, 240);  // turned-down sheet
    if (InRoundRect(x, y, 0.16f, 0.13f, 0.84f, 0.32f, 0.07f)) {
      // Brightest along y = 0.2 and fully grey 0.125 above or below it.
      colour = Mix(Rgb(255, 255, 255), Rgb(210, 210, 220), std::fabs(y - 0.2f) * 8);  // pillow
    }
  }
  if (y < 0.06f) colour = Rgb(95, 60, 30);  // headboard
  return colour;
}

Colour Sink(float x, float y) {
  Colour colour = Shade(Rgb(175, 175, 182), 0.9f + 0.2f * Noise(x * 70, y * 70, 11));
  if (InRoundRect(x, y, 0.12f, 0.25f, 0.88f, 0.92f, 0.15f)) {
    colour = Rgb(215, 220, 226);  // rim
    if (InRoundRect(x, y, 0.18f, 0.31f, 0.82f, 0.86f, 0.12f)) {
      // The basin darkens with distance from the drain and is fully grey 1/3 away.
      colour = Mix(Rgb(235, 240, 245), Rgb(150, 160, 170), std::hypot(x - 0.5f, y - 0.6f) * 3);
    }
    if (InCircle(x, y, 0.5f, 0.6f, 0.05f)) colour = Rgb(50, 50, 55);  // drain
    if (InCircle(x, y, 0.5f, 0.6f, 0.02f)) colour = Rgb(120, 120, 125);
  }
  if (InCircle(x, y, 0.5f, 0.12f, 0.08f)) colour = Rgb(200, 205, 215);  // tap
  if (InRoundRect(x, y, 0.47f, 0.12f, 0.53f, 0.34f, 0.03f)) colour = Rgb(230, 235, 240);
  if (InCircle(x, y, 0.3f, 0.12f, 0.045f)) colour = Rgb(220, 60, 60);   // hot
  if (InCircle(x, y, 0.7f, 0.12f, 0.045f)) colour = Rgb(60, 110, 230);  // cold
  return colour;
}

Colour Face(float x, float y) {
  Colour colour = Mix(Rgb(40, 180, 170), Rgb(20, 130, 125), y);
  if (InCircle(x, y, 0.5f, 0.52f, 0.41f)) colour = Rgb(50, 30, 20);  // outline
  if (InCircle(x, y, 0.5f, 0.52f, 0.39f)) {
    colour = Rgb(250, 205, 165);
    if (y < 0.32f || (y < 0.4f && std::fabs(x - 0.5f) > 0.3f)) colour = Rgb(95, 55, 25);  // hair
    for (float ex : {0.36f, 0.64f}) {
      if (InEllipse(x, y, ex, 0.48f, 0.07f, 0.08f)) colour = Rgb(255, 255, 255);
      if (InCircle(x, y, ex + 0.01f, 0.49f, 0.035f)) colour = Rgb(30, 60, 110);
      // ex + 0.2 * (ex − 0.5) pushes each cheek outwards: 0.36 becomes 0.332 and 0.64 becomes
      // 0.668.
      if (InCircle(x, y, ex + 0.2f * (ex - 0.5f), 0.62f, 0.05f)) colour = Rgb(245, 160, 150);
    }
    const float mouth = std::hypot(x - 0.5f, y - 0.56f);
    // A ring of radii 0.15–0.19 around (0.5, 0.56), kept only below y = 0.63, leaves a smiling
    // arc.
    if (y > 0.63f && mouth > 0.15f && mouth < 0.19f) colour = Rgb(170, 40, 50);
  }
  return colour;
}

Colour FloorTile(float x, float y) {
  const float edge = std::min(std::min(x, 1 - x), std::min(y, 1 - y));
  // edge is the distance to the nearest side; returning early keeps the bevel and stone off the
  // grout.
  if (edge < 0.02f) return Rgb(110, 100, 85);  // grout, half of the joint on each side
  Colour stone = Mix(Rgb(215, 200, 170), Rgb(185, 168, 138), Fractal(x * 5, y * 5, 13, 5));
  // Bevel, lit from the top left.
  if (edge < 0.06f) stone = Shade(stone, edge == x || edge == y ? 1.12f : 0.85f);
  return stone;
}

// ---- The sky: six faces of one box, each texel coloured by its direction
// from the box's centre, so edges and the horizon meet across faces.

struct SkyFace {
  const char* file;
  Vec corner00, corner10, corner01;  // where texture (0,0), (1,0) and (0,1) lie
  // 4 adds an alpha byte in WriteBmp; PaintSkyFace always makes it opaque.
  int bytesPerPixel;
};

// The skybox's corners (half edge 1): front z = -1, left x = +1, back z = +1,
// right x = -1, bottom, top. t grows upwards on the four sides.
constexpr SkyFace kSkyFaces[] = {
    {kSkyFrontImage, {-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, 3},
    {kSkyLeftImage, {1, -1, -1}, {1, -1, 1}, {1, 1, -1}, 3},
    {kSkyBackImage, {1, -1, 1}, {-1, -1, 1}, {1, 1, 1}, 3},
    {kSkyRightImage, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, 1}, 3},
    {kSkyBottomImage, {-1, -1, 1}, {1, -1, 1}, {-1, -1, -1}, 3},
    {kSkyTopImage, {-1, 1, -1}, {1, 1, -1}, {-1, 1, 1}, 4},
};

// d is a unit direction with y up. Ground and hills return early; otherwise the order is sky
// gradient, clouds, sun glow, then the sun's disc.
Colour Sky(Vec d) {
  const Vec sun = Normalized({0.35f, 0.42f, 1.0f});
  const Colour haze = Rgb(215, 228, 240);
  // Distant hills along the horizon.
  const float across = std::hypot(d.x, d.z);
  // Dividing x and z by their horizontal length puts them on the unit circle, so the ridge height
  // depends only on compass direction; it lies from about 0.03 to 0.19.
  const float ridge = 0.03f + 0.16f * Fractal(d.x / across * 3 + 5, 0, d.z / across * 3 + 5, 4);
  // Below the horizon is ground; above it but under the ridge line is a flat hill colour.
  if (d.y < 0 || d.y < ridge * across - 0.05f) {
    if (d.y >= 0) return Mix(Rgb(120, 140, 150), haze, 0.35f);
    const float fields = Fractal(d.x * 9, d.y * 9, d.z * 9, 4);
    const Colour ground = Mix(Rgb(95, 135, 60), Rgb(125, 110, 70), fields);
    // Ground fades in from haze at the horizon and is fully visible from d.y = −1/12 down.
    return Mix(haze, Shade(ground, 0.8f + 0.2f * d.y), std::min(1.0f, -d.y * 12));
  }
  Colour colour = Mix(haze, Rgb(45, 105, 205), std::sqrt(d.y));
  const float cloud = Fractal(d.x * 4 + 9, d.y * 8, d.z * 4 + 9, 5);
  // Clouds show only where the noise passes 0.55, at most 85% opaque, and they thin out below d.y
  // = 1/6 towards the horizon.
  colour = Mix(colour, Rgb(252, 252, 255), std::clamp((cloud - 0.55f) * 4, 0.0f, 0.85f) *
                                               std::min(1.0f, d.y * 6));
  const float toSun = Dot(d, sun);
  // A dot product above 0.9985 is within about 3.1 degrees of the sun, which is drawn as a solid
  // disc.
  if (toSun > 0.9985f) return Rgb(255, 250, 220);
  return Mix(colour, Rgb(255, 240, 190), std::pow(std::max(toSun, 0.0f), 60.0f) * 0.6f);
}

// ---- Writing.

struct Picture {
  int width, height, bytesPerPixel;
  std::vector<Colour> pixels;  // top row first
};

// Takes 4×4 samples at sub-cell centres; pixel px covers [px/size, (px+1)/size] in the painter's
// 0–1 coordinates.
Picture Paint(int size, int bytesPerPixel, Painter painter) {
  Picture picture{size, size, bytesPerPixel, {}};
  constexpr int kSamples = 4;  // per side of a pixel, to smooth the edges
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Colour sum{0, 0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Colour c = painter((px + (sx + 0.5f) / kSamples) / size,
                                   (py + (sy + 0.5f) / kSamples) / size);
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
        }
      }
      // Divides the summed r, g and b by 16; since Shade keeps alpha, the next line averages
      // alpha.
      picture.pixels.push_back(Shade(sum, 1.0f / (kSamples * kSamples)));
      picture.pixels.back().a = sum.a / (kSamples * kSamples);
    }
  }
  return picture;
}

Picture PaintSkyFace(const SkyFace& face, int size) {
  Picture picture{size, size, face.bytesPerPixel, {}};
  const Vec& o = face.corner00;
  // ds and dt span the face from corner00, so s and t from 0 to 1 reach every point of the face.
  const Vec ds{face.corner10.x - o.x, face.corner10.y - o.y, face.corner10.z - o.z};
  const Vec dt{face.corner01.x - o.x, face.corner01.y - o.y, face.corner01.z - o.z};
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Colour sum{0, 0, 0, 0};
      for (int sy = 0; sy < 2; ++sy) {
        for (int sx = 0; sx < 2; ++sx) {
          const float s = (px + (sx + 0.5f) / 2) / size;
          // Flipped so the top row holds t = 1, the upper edge of a side face.
          const float t = 1 - (py + (sy + 0.5f) / 2) / size;  // top row is t = 1
          // Normalizing turns the point on the cube face into a direction; the average of the 2×2
          // samples is taken below.
          const Colour c = Sky(Normalized(
              {o.x + s * ds.x + t * dt.x, o.y + s * ds.y + t * dt.y, o.z + s * ds.z + t * dt.z}));
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, 1};
        }
      }
      picture.pixels.push_back(Shade(sum, 0.25f));
      picture.pixels.back().a = 1;
    }
  }
  return picture;
}

void PutU16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  // Low byte first: BMP fields are little-endian.
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  PutU16(bytes, value & 0xFFFF);
  PutU16(bytes, value >> 16);
}

std::uint8_t Byte(float channel) {
  // The clamp matters because Shade can push channels past 1 (Grass goes up to 1.1); lround rounds
  // to the nearest byte.
  return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255));
}

// An uncompressed BMP, rows bottom first, blue-first pixels, rows padded to
// 4 bytes.
bool WriteBmp(const std::filesystem::path& path, const Picture& picture) {
  // Rows are rounded up to whole 4 bytes: 10 pixels at 3 bytes is 30 bytes, stored as 32.
  const std::uint32_t stride = (picture.width * picture.bytesPerPixel + 3) / 4 * 4;
  const std::uint32_t dataSize = stride * picture.height;
  std::vector<std::uint8_t> bytes{'B', 'M'};
  // The 14-byte file header plus the 40-byte info header make the 54 bytes before the pixels.
  PutU32(bytes, 54 + dataSize);
  PutU32(bytes, 0);
  PutU32(bytes, 54);
  PutU32(bytes, 40);
  PutU32(bytes, picture.width);
  // A positive height marks rows as stored bottom first.
  PutU32(bytes, picture.height);
  PutU16(bytes, 1);
  // One plane; 24 or 32 bits per pixel.
  PutU16(bytes, picture.bytesPerPixel * 8);
  PutU32(bytes, 0);  // no compression
  PutU32(bytes, dataSize);
  PutU32(bytes, 2835);  // 72 dots per inch
  PutU32(bytes, 2835);
  PutU32(bytes, 0);
  PutU32(bytes, 0);
  for (int y = picture.height - 1; y >= 0; --y) {
    const std::size_t rowStart = bytes.size();
    for (int x = 0; x < picture.width; ++x) {
      const Colour& c = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
      bytes.insert(bytes.end(), {Byte(c.b), Byte(c.g), Byte(c.r)});
      if (picture.bytesPerPixel == 4) bytes.push_back(Byte(c.a));
    }
    // Pads the row out to stride with zero bytes.
    bytes.resize(rowStart + stride, 0);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Converting the stream gives false when opening or writing failed.
  return static_cast<bool>(out);
}

struct ObjectImage {
  const char* file;
  int size;
  int bytesPerPixel;
  Painter painter;
};

constexpr ObjectImage kObjectImages[] = {
    {kUnusedImage1, 64, 3, Grass},  // the first three are not drawn by the viewer
    {kUnusedImage2, 64, 3, Planks},
    {kUnusedImage3, 64, 4, Checker},
    {kMarkerImage, 64, 4, Marker},
    {kFoodImage, 128, 3, Apple},
    {kCaffeineImage, 128, 4, Coffee},
    {kWaterImage, 128, 3, Water},
    {kWallImage, 128, 3, Bricks},
    {kFridgeImage, 128, 3, Fridge},
    {kBedImage, 128, 3, Bed},
    {kSinkImage, 128, 4, Sink},
    {kFloorImage, 128, 3, FloorTile},  // one floor cell
    {kPlayerImage, 128, 4, Face},
};

// The side length of each of the six sky faces.
constexpr int kSkySize = 256;

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : "Data";
  std::error_code error;
  // The error_code overload does not throw; if the folder cannot be made, the writes fail and are
  // reported one by one.
  std::filesystem::create_directories(folder, error);
  bool ok = true;
  // The viewer's names are under Data/; the folder given takes its place.
  auto write = [&](const char* name, const Picture& picture) {
    // Only the file name part is kept, so each image lands directly in the given folder.
    const std::filesystem::path file = folder / std::filesystem::path(name).filename();
    const bool written = WriteBmp(file, picture);
    std::printf("%s %s (%d x %d, %d-bit)\n", written ? "wrote" : "FAILED to write",
                file.c_str(), picture.width, picture.height,
                picture.bytesPerPixel * 8);
    // Keeps writing after a failure, so every file is tried; main returns 1 if any failed.
    ok = ok && written;
  };
  for (const ObjectImage& image : kObjectImages) {
    write(image.file, Paint(image.size, image.bytesPerPixel, image.painter));
  }
  for (const SkyFace& face : kSkyFaces) write(face.file, PaintSkyFace(face, kSkySize));
  return ok ? 0 : 1;
}
