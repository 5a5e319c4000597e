/*
 * Runs a Lua world script and loads nineteen BMP images as OpenGL textures, then each frame
 * advances the script and draws a skybox, a 20 by 20 ground grid, a bobbing marker over the ground
 * point under the pointer, the script's items, walls, fixtures and agent as textured cubes, and an
 * overlay of three need bars and a frame-rate counter. Frame takes the elapsed seconds from the
 * monotonic clock, passes them to Update, then calls Draw and swaps buffers; Update must come
 * first because it sets picked, markerPhase and rateText, which Draw reads. The FloorDrawing
 * argument decides how far drawing goes, whether the sky comes first or last, whether cubes of a
 * group share one glBegin, whether faces turned away are skipped and whether text is clipped. The
 * Lua state, texture ids and place lists live in the scene between frames, and DrawObjects fills
 * the lists before DrawList reads them.
 */
#include "floor_scene.h"

#define GL_GLEXT_PROTOTYPES  // glWindowPos3f
#include <GL/freeglut.h>
#include <GL/glext.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
#include <time.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Pi divided by 180, as a float.
constexpr float kRadiansPerDegree = 0.017453292f;

// The images in load order; the roles below index this table.
struct Image {
  const char* file;
  // True gives a mipmap chain with linear filtering, false a single level with nearest filtering.
  bool mipmapped;
};
// The position in this table is the slot in textures[], so reordering it moves every Role.
constexpr Image kImages[] = {
    {"Data/Image_01.bmp", true}, {"Data/Image_02.bmp", true}, {"Data/Image_03.bmp", true},
    {"Data/Image_04.bmp", true}, {"Data/Image_05.bmp", true}, {"Data/Image_06.bmp", true},
    {"Data/Image_07.bmp", true}, {"Data/Image_08.bmp", true}, {"Data/Image_09.bmp", true},
    {"Data/Image_10.bmp", true}, {"Data/Image_11.bmp", true}, {"Data/Player.bmp", true},
    {"Data/Image_12.bmp", true}, {"Data/Bottom.bmp", false}, {"Data/Top.bmp", false},
    {"Data/Left.bmp", false},    {"Data/Front.bmp", false},   {"Data/Right.bmp", false},
    {"Data/Back.bmp", false},
};
// Each role is an index into kImages and textures; counting from 3, kPlayerImage is 11, the entry
// for Player.bmp, and kSkyBottom is 13, the entry for Bottom.bmp.
enum Role {
  kMarkerImage = 3,
  kFoodImage,
  kCaffeineImage,
  kWaterImage,
  kWallImage,
  kFridgeImage,
  kBedImage,
  kSinkImage,
  kPlayerImage,
  kFloorImage,
  kSkyBottom,
  kSkyTop,
  kSkyLeft,
  kSkyFront,
  kSkyRight,
  kSkyBack,
};

// Texture coordinate, then corner.
struct Corner {
  float s, t, x, y, z;
};

// The texture coordinate must be set before glVertex3f, which emits the vertex with the current
// coordinate.
void Send(const Corner& c) {
  glTexCoord2f(c.s, c.t);
  glVertex3f(c.x, c.y, c.z);
}

// Corners in units of half the edge; front, left, back, right, bottom, top.
struct SkyFace {
  // A Role, used as an index into textures.
  int texture;
  Corner corners[4];
};
// DrawSky multiplies each corner by kSkyHalf and applies no translation of its own, so the sky is
// a cube 500 units across fixed about the world origin.
constexpr SkyFace kSky[] = {
    {kSkyFront, {{0, 0, -1, -1, -1}, {1, 0, 1, -1, -1}, {1, 1, 1, 1, -1}, {0, 1, -1, 1, -1}}},
    {kSkyLeft, {{0, 0, 1, -1, -1}, {1, 0, 1, -1, 1}, {1, 1, 1, 1, 1}, {0, 1, 1, 1, -1}}},
    {kSkyBack, {{0, 0, 1, -1, 1}, {1, 0, -1, -1, 1}, {1, 1, -1, 1, 1}, {0, 1, 1, 1, 1}}},
    {kSkyRight, {{0, 0, -1, -1, 1}, {1, 0, -1, -1, -1}, {1, 1, -1, 1, -1}, {0, 1, -1, 1, 1}}},
    {kSkyBottom, {{0, 0, -1, -1, 1}, {1, 0, 1, -1, 1}, {1, 1, 1, -1, -1}, {0, 1, -1, -1, -1}}},
    {kSkyTop, {{0, 0, -1, 1, -1}, {1, 0, 1, 1, -1}, {1, 1, 1, 1, 1}, {0, 1, -1, 1, 1}}},
};
constexpr float kSkyHalf = 250.0f;

// Six faces of four corners, each face with its outward axis (0 x, 1 y, 2 z)
// and side.
constexpr Corner kCube[24] = {
    {0, 0, -0.5f, -0.5f, -0.5f}, {1, 0, 0.5f, -0.5f, -0.5f},
    {1, 1, 0.5f, -0.5f, 0.5f},   {0, 1, -0.5f, -0.5f, 0.5f},
    {0, 0, 0.5f, -0.5f, -0.5f},  {1, 0, 0.5f, 0.5f, -0.5f},
    {1, 1, 0.5f, 0.5f, 0.5f},    {0, 1, 0.5f, -0.5f, 0.5f},
    {0, 0, 0.5f, 0.5f, -0.5f},   {1, 0, -0.5f, 0.5f, -0.5f},
    {1, 1, -0.5f, 0.5f, 0.5f},   {0, 1, 0.5f, 0.5f, 0.5f},
    {0, 0, -0.5f, 0.5f, -0.5f},  {1, 0, -0.5f, -0.5f, -0.5f},
    {1, 1, -0.5f, -0.5f, 0.5f},  {0, 1, -0.5f, 0.5f, 0.5f},
    {0, 0, -0.5f, -0.5f, 0.5f},  {1, 0, 0.5f, -0.5f, 0.5f},
    {1, 1, 0.5f, 0.5f, 0.5f},    {0, 1, -0.5f, 0.5f, 0.5f},
    {0, 0, 0.5f, -0.5f, -0.5f},  {1, 0, 0.5f, 0.5f, -0.5f},
    {1, 1, -0.5f, 0.5f, -0.5f},  {0, 1, -0.5f, -0.5f, -0.5f},
};
// Names the plane of the kCube face with the same index: the axis it is perpendicular to and the
// sign of its outward direction.
struct FaceSide {
  int axis;
  float sign;
};
// Face 0 has every corner at y = -0.5, hence {1, -1}; face 4 has every corner at z = 0.5, hence
// {2, 1}.
constexpr FaceSide kCubeSides[6] = {{1, -1}, {0, 1}, {1, 1}, {0, -1}, {2, 1}, {2, -1}};

// A shaft 0.8 across (x and z within 0.4) from y -0.5 to 0.5, with a bottom, four sides and a
// plate 1.6 across at y 0.5.
constexpr Corner kMarkerQuads[] = {
    {0, 0, -0.4f, -0.5f, -0.4f}, {1, 0, 0.4f, -0.5f, -0.4f},
    {1, 1, 0.4f, -0.5f, 0.4f},   {0, 1, -0.4f, -0.5f, 0.4f},
    {0, 0, 0.4f, -0.5f, -0.4f},  {1, 0, 0.4f, 0.5f, -0.4f},
    {1, 1, 0.4f, 0.5f, 0.4f},    {0, 1, 0.4f, -0.5f, 0.4f},
    {0, 0, -0.8f, 0.5f, -0.8f},  {1, 0, 0.8f, 0.5f, -0.8f},
    {1, 1, 0.8f, 0.5f, 0.8f},    {0, 1, -0.8f, 0.5f, 0.8f},
    {0, 0, -0.4f, 0.5f, -0.4f},  {1, 0, -0.4f, -0.5f, -0.4f},
    {1, 1, -0.4f, -0.5f, 0.4f},  {0, 1, -0.4f, 0.5f, 0.4f},
    {0, 0, -0.4f, -0.5f, 0.4f},  {1, 0, 0.4f, -0.5f, 0.4f},
    {1, 1, 0.4f, 0.5f, 0.4f},    {0, 1, -0.4f, 0.5f, 0.4f},
    {0, 0, -0.4f, 0.5f, -0.4f},  {1, 0, 0.4f, 0.5f, -0.4f},
    {1, 1, 0.4f, -0.5f, -0.4f},  {0, 1, -0.4f, -0.5f, -0.4f},
};
// Four triangles from the plate's edges up to an apex at y 1.5, a pyramid that DrawMarker turns
// upside down.
constexpr Corner kMarkerTriangles[] = {
    {0, 0, -0.8f, 0.5f, 0.8f},  {1, 0, 0.8f, 0.5f, 0.8f},   {0.5f, 1, 0, 1.5f, 0},
    {0, 0, 0.8f, 0.5f, 0.8f},   {1, 0, 0.8f, 0.5f, -0.8f},  {0.5f, 1, 0, 1.5f, 0},
    {0, 0, 0.8f, 0.5f, -0.8f},  {1, 0, -0.8f, 0.5f, -0.8f}, {0.5f, 1, 0, 1.5f, 0},
    {0, 0, -0.8f, 0.5f, -0.8f}, {1, 0, -0.8f, 0.5f, 0.8f},  {0.5f, 1, 0, 1.5f, 0},
};

// Items, walls, fixtures and the agent: where each kind's cube goes.
constexpr float kItemLift = -0.25f;
// Every box stands on the ground: an item's centre is at 0.5 - 0.25 = 0.25 with height 0.5, a
// fixture's at 1.0 with height 2, a wall's at 0.5 with height 1.
constexpr float kFixtureLift = 0.5f;

// global names the Lua number drawn as the bar, rowOffset is the pixels down from the window's
// top, fill the bar's colour, and stateCode the value of playerState that turns the label green.
struct Need {
  const char* global;
  float rowOffset;
  float fill[3];
  const char* label;
  double stateCode;
};
// In a 500-pixel window the hunger bar sits at y 450, thirst at 435 and tired at 420.
constexpr Need kNeeds[] = {
    {"hunger", 50, {1, 0, 0}, "Hunger", 5},
    {"thirst", 65, {0, 1, 1}, "Thirst", 6},
    {"tired", 80, {0, 1, 0}, "Tired", 7},
};

// The 9 x 15 font's glyphs set pixels from 3 rows under the baseline to 11
// above it, within their 9-pixel advance.
constexpr int kGlyphAdvance = 9;
// DrawText's scissor box runs from 3 pixels under the baseline for 15 pixels.
constexpr int kGlyphDescent = 3;
constexpr int kGlyphHeight = 15;

// NaN and out-of-range values are settled before the cast, since casting those to int is
// undefined; HUGE_VAL becomes INT_MAX.
int Truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= INT_MAX) return INT_MAX;
  if (value <= INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Builds the value from the last byte down, so bytes[0] is lowest: {0x36, 0, 0, 0} gives 54; the
// signed result lets a negative height fail the check below.
std::int32_t LittleEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return static_cast<std::int32_t>(value);
}

// The file's rows go to OpenGL as they are stored: bottom row first, blue
// first, padded to 4 bytes as the default unpack alignment expects. A file
// that cannot be read leaves the id 0, which draws untextured.
unsigned int Upload(const Image& image) {
  std::FILE* file = std::fopen(image.file, "rb");
  if (file == nullptr) return 0;
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  std::fclose(file);
  // 54 bytes is the BMP file header plus the info header whose fields are read at offsets 10, 18,
  // 22 and 28.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return 0;
  const std::int32_t offset = LittleEndian(&bytes[10], 4);
  const std::int32_t width = LittleEndian(&bytes[18], 4);
  const std::int32_t height = LittleEndian(&bytes[22], 4);
  // Bits per pixel over 8, so 24 gives 3 and 32 gives 4.
  const int bytesPerPixel = LittleEndian(&bytes[28], 2) / 8;
  if ((bytesPerPixel != 3 && bytesPerPixel != 4) || width <= 0 || width > 65536 || height <= 0 ||
      height > 65536 || offset < 0) {
    return 0;
  }
  // Each row is rounded up to 4 bytes: width 5 at 3 bytes per pixel is 15 bytes, stored as 16.
  const std::size_t stride = (static_cast<std::size_t>(width) * bytesPerPixel + 3) / 4 * 4;
  // The whole pixel block must lie inside the file before any pointer into it is taken.
  if (bytes.size() < static_cast<std::size_t>(offset) + stride * height) return 0;
  const unsigned char* pixels = &bytes[static_cast<std::size_t>(offset)];
  // BMP stores each pixel blue first.
  const GLenum format = bytesPerPixel == 3 ? GL_BGR : GL_BGRA;

  unsigned int id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  if (image.mipmapped) {
    // GLU takes the component count as the internal format and builds every mipmap level.
    gluBuild2DMipmaps(GL_TEXTURE_2D, bytesPerPixel, width, height, format, GL_UNSIGNED_BYTE,
                      pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  } else {
    // A single level, so the NEAREST minification filter below is required for the texture to be
    // complete.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  }
  return id;
}

struct Vec {
  float x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, float k) { return {a.x * k, a.y * k, a.z * k}; }
Vec Cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Divides each component by the length sqrt(x² + y² + z²).
Vec Unit(Vec v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / length, v.y / length, v.z / length};
}

// The point turned by degrees about the axis, by the right-hand rule, with
// the rotation built and applied as a row-major 3 x 3 matrix.
Vec Turned(Vec axis, float degrees, Vec p) {
  const Vec a = Unit(axis);
  const float x = a.x, y = a.y, z = a.z;
  const float theta = degrees * kRadiansPerDegree;
  const float c = std::cos(theta), s = std::sin(theta), t = 1.0f - c;
  // The axis-angle rotation matrix for a unit axis, with c and s the cosine and sine of the angle
  // and t = 1 - c.
  const float m[3][3] = {{x * x * t + c, x * y * t - z * s, x * z * t + y * s},
                         {x * y * t + z * s, y * y * t + c, y * z * t - x * s},
                         {x * z * t - y * s, y * z * t + x * s, z * z * t + c}};
  // Adding 0.0f turns a negative zero into a positive one and changes no other value.
  return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + 0.0f,
          m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + 0.0f,
          m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + 0.0f};
}

// The sight of the start pose, pitch 60 degrees down and yaw 0, derived as a
// turn derives it: pitched, levelled, yawed, lifted back and normalised, and
// normalised once more at the end, where the turn also derives the left
// vector. Each normalisation can move the last bit, and the picture follows.
Vec StartView() {
  // About x by 60 degrees, (0, 0, 1) becomes about (0, -0.866, 0.5): 60 degrees below level,
  // looking toward +z.
  Vec view = Unit(Turned({1, 0, 0}, 60.0f, {0, 0, 1}));
  const float height = view.y;
  view.y = 0.0f;
  // A turn of zero degrees about y leaves the vector unchanged apart from rounding.
  view = Turned({0, 1, 0}, 0.0f, view);
  view.y = height;
  view = Unit(view);
  return Unit(view);
}

// Truncated towards zero; a size that is not a number reads as 0.
long ListSize(double size) {
  // Anything below 1 and NaN give 0; 2.7 gives 2, and sizes of 1e9 or more are capped at 1e9.
  if (!(size >= 1.0)) return 0;
  return size < 1e9 ? static_cast<long>(size) : 1000000000L;
}

// Element 1 and 2 of the table on top of the stack.
void ReadPair(lua_State* state, float& x, float& z) {
  lua_pushnumber(state, 1);       // pair 1
  // The key sits above the table, so the table is at -2; after x is pushed it is at -3.
  lua_gettable(state, -2);        // pair x
  x = static_cast<float>(lua_tonumber(state, -1));
  lua_pushnumber(state, 2);       // pair x 2
  lua_gettable(state, -3);        // pair x z
  z = static_cast<float>(lua_tonumber(state, -1));
  lua_pop(state, 2);              // pair
}

double ReadNumber(lua_State* state, const char* name) {
  // A missing or non-numeric global reads as 0 through lua_tonumber.
  lua_getfield(state, LUA_GLOBALSINDEX, name);  // value
  const double value = lua_tonumber(state, -1);
  lua_pop(state, 1);
  return value;
}

// Drawn from the current origin, so the caller positions it with the modelview matrix.
void Quad(float width, float height) {
  glBegin(GL_QUADS);
  glVertex2f(0, 0);
  glVertex2f(width, 0);
  glVertex2f(width, height);
  glVertex2f(0, height);
  glEnd();
}

}  // namespace

std::int64_t FloorClock() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Nanoseconds: 3 s and 5 ns give 3000000005.
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

FloorScene::FloorScene(const std::string& scriptPath, int windowWidth, int windowHeight,
                       std::int64_t clockStart)
    : width(static_cast<float>(windowWidth)),
      height(static_cast<float>(windowHeight)),
      lastTick(clockStart) {
  const std::int64_t start = FloorClock();
  state = luaL_newstate();
  luaL_openlibs(state);
  // A load or run error leaves its message on the stack top, which is printed before exiting with
  // 1.
  if (luaL_loadfile(state, scriptPath.c_str()) != 0 || lua_pcall(state, 0, 0, 0) != 0) {
    std::fprintf(stderr, "floor: %s\n", lua_tostring(state, -1));
    std::exit(1);
  }
  const Vec sight = StartView();
  view = {sight.x, sight.y, sight.z};
  const std::int64_t scriptDone = FloorClock();
  // Covers creating the Lua state, running the script and deriving the start view.
  scriptSeconds = static_cast<double>(scriptDone - start) * 1e-9;

  glClearColor(0, 0, 0, 0);
  glShadeModel(GL_SMOOTH);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);  // with the default factors, which replace
  glViewport(0, 0, windowWidth, windowHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // For a 500 by 500 window the aspect is 1.
  gluPerspective(45.0, width / height, 1.0, 1500.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Slot i holds kImages[i], or 0 where Upload failed.
  for (std::size_t i = 0; i < std::size(kImages); ++i) textures[i] = Upload(kImages[i]);
  imageSeconds = static_cast<double>(FloorClock() - scriptDone) * 1e-9;
}

FloorScene::~FloorScene() {
  // glDeleteTextures ignores the zero ids of images that failed to load.
  glDeleteTextures(static_cast<GLsizei>(std::size(textures)), textures);
  lua_close(state);
}

void FloorScene::Update(double dt) {
  // The ground under the pointer, with the pose from before this frame.
  const float spread = std::sin(45.0f * kRadiansPerDegree) * 1.15f;
  // The pointer's y counts from the top, while the window coordinates used here count from the
  // bottom.
  const int iy = static_cast<int>(height - mouseY);
  const int ix = static_cast<int>(mouseX);
  const float sy = (static_cast<float>(iy) / height - 0.5f) * (width / height) * spread;
  // h points to the screen's left, hence the minus: for the start view (0, -0.866, 0.5), h is (1,
  // 0, 0), u is (0, 0.5, 0.866), and a pointer right of centre gives a negative sx.
  const float sx = -(static_cast<float>(ix) / width - 0.5f) * spread;
  const Vec sight{view.x, view.y, view.z};
  const Vec n = Unit(sight);
  const Vec h = Unit({n.z, 0.0f, -n.x});
  const Vec u = Unit(Cross(n, h));
  const Vec d = sight + h * sx + u * sy;
  // A ray almost parallel to the ground would hit it far away or not at all, so picked is reset
  // instead.
  if (std::fabs(d.y) < 0.01f) {
    picked = {};
  } else {
    // The ray eye + d·t reaches y = 0 at t = -eye.y / d.y.
    const float t = -eye.y / d.y;
    const Vec p = Vec{eye.x, eye.y, eye.z} + d * t;
    picked = {p.x, p.y, p.z};
  }

  lua_getfield(state, LUA_GLOBALSINDEX, "Update");  // Update
  lua_pushnumber(state, dt);                         // Update dt
  lua_pushnumber(state, 0);                          // Update dt 0
  // On an error the message is printed and popped so the stack stays balanced, and the frame goes
  // on.
  if (lua_pcall(state, 2, 0, 0) != 0) {
    std::fprintf(stderr, "floor: %s\n", lua_tostring(state, -1));
    lua_pop(state, 1);
  }

  markerPhase += markerSpeed * static_cast<float>(dt);
  // The phase bounces between 0 and 1, reversing its speed at each end.
  if (markerPhase > 1.0f) {
    markerPhase = 1.0f;
    markerSpeed = -markerSpeed;
  } else if (markerPhase < 0.0f) {
    markerPhase = 0.0f;
    markerSpeed = -markerSpeed;
  }

  // The rate shown is the single frame's 1/dt, refreshed once the countdown passes below zero,
  // about every half second: dt 0.016 shows 62, and dt 0 shows INT_MAX through Truncate.
  if (!counterStarted) {
    counterStarted = true;
    fpsCountdown = 0.5 - dt;
  } else if (fpsCountdown < 0.0) {
    fpsShown = dt == 0.0 ? HUGE_VAL : 1.0 / dt;
    fpsCountdown = 0.5;
  } else {
    fpsCountdown -= dt;
  }
  std::snprintf(rateText, sizeof rateText, "FPS: %i", Truncate(fpsShown));
}

void FloorScene::Draw(const FloorDrawing& drawing) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The overlay alone, drawn over a cleared buffer with no camera.
  if (drawing.overlayAlone) {
    DrawOverlay(drawing);
    return;
  }
  glLoadIdentity();
  glColor4f(1, 1, 1, 1);
  // The clamp writes back to eye, so the eye stays at least 4 units up in later frames too.
  if (eye.y < 4.0f) eye.y = 4.0f;
  gluLookAt(eye.x, eye.y, eye.z, eye.x + view.x, eye.y + view.y, eye.z + view.z, 0, 1, 0);

  // Each step below is drawn only when lastStep is at or past it; the sky, drawn last, loses the
  // depth test wherever something nearer has already been drawn.
  if (!drawing.skyLast) DrawSky();
  if (drawing.lastStep >= FloorStep::kGround) DrawGround();
  if (drawing.lastStep >= FloorStep::kMarker) DrawMarker();
  if (drawing.lastStep >= FloorStep::kObjects) DrawObjects(drawing);
  if (drawing.skyLast) DrawSky();
  if (drawing.lastStep >= FloorStep::kBars) DrawOverlay(drawing);
}

void FloorScene::Frame(const FloorDrawing& drawing) {
  const std::int64_t now = FloorClock();
  Update(static_cast<double>(now - lastTick) * 1e-9);
  lastTick = now;
  Draw(drawing);
  glutSwapBuffers();
}

void FloorScene::DrawSky() {
  for (const SkyFace& face : kSky) {
    glBindTexture(GL_TEXTURE_2D, textures[face.texture]);
    glBegin(GL_QUADS);
    for (const Corner& c : face.corners) {
      glTexCoord2f(c.s, c.t);
      glVertex3f(c.x * kSkyHalf, c.y * kSkyHalf, c.z * kSkyHalf);
    }
    glEnd();
  }
}

// Untextured grid lines at half-integer coordinates from 0.5 to 20.5, over a floor quad 0.1 below
// whose texture coordinates run to 20, so the floor image repeats 20 times under GL_REPEAT.
void FloorScene::DrawGround() {
  glPushMatrix();
  glTranslatef(0.5f, 0.0f, 0.5f);
  glBindTexture(GL_TEXTURE_2D, 0);
  glColor3f(0.4f, 0.4f, 1.0f);
  glBegin(GL_LINES);
  for (float x = 0.0f; x <= 20.0f; x += 1.0f) {
    glVertex3f(x, 0.0f, 0.0f);
    glVertex3f(x, 0.0f, 20.0f);
  }
  for (float z = 0.0f; z <= 20.0f; z += 1.0f) {
    glVertex3f(0.0f, 0.0f, z);
    glVertex3f(20.0f, 0.0f, z);
  }
  glEnd();
  glColor4f(1, 1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, textures[kFloorImage]);
  glBegin(GL_QUADS);
  Send({0, 0, 0, -0.1f, 0});
  Send({20, 0, 20, -0.1f, 0});
  Send({20, 20, 20, -0.1f, 20});
  Send({0, 20, 0, -0.1f, 20});
  glEnd();
  glPopMatrix();
}

void FloorScene::DrawMarker() {
  glBindTexture(GL_TEXTURE_2D, textures[kMarkerImage]);
  glPushMatrix();
  // After the 180-degree turn about x, the pyramid's apex at local y 1.5 lands at picked.y +
  // markerPhase - 0.5, pointing down at the picked point.
  glTranslatef(picked.x, picked.y + markerPhase + 1.0f, picked.z);
  glRotatef(180.0f, 1.0f, 0.0f, 0.0f);
  glScalef(0.5f, 1.0f, 0.5f);
  glBegin(GL_QUADS);
  for (const Corner& c : kMarkerQuads) Send(c);
  glEnd();
  glBegin(GL_TRIANGLES);
  for (const Corner& c : kMarkerTriangles) Send(c);
  glEnd();
  glPopMatrix();
}

void FloorScene::DrawObjects(const FloorDrawing& drawing) {
  // All reads first, in the script's order, as the drawing reads the world.
  const char* kLists[] = {"foodPos", "waterPos", "caffeinePos", "wallPos"};
  for (int i = 0; i < 4; ++i) ReadList(kLists[i], i);
  const char* kPairs[] = {"fridgePos", "playerPos", "sinkPos", "bedPos"};
  float x[4], z[4];
  for (int i = 0; i < 4; ++i) {
    // Indices 0 to 3 are fridge, agent, sink and bed, matching fixtures below.
    lua_getfield(state, LUA_GLOBALSINDEX, kPairs[i]);  // pair
    ReadPair(state, x[i], z[i]);
    lua_pop(state, 1);
  }

  glPushMatrix();
  // This lift is why DrawBox takes a box's centre at 0.5 + lift.
  glTranslatef(0.0f, 0.5f, 0.0f);
  constexpr Point kItem{0.5f, 0.5f, 0.5f};
  DrawList(0, {kItemLift, kItem, kFoodImage}, drawing);
  DrawList(1, {kItemLift, kItem, kWaterImage}, drawing);
  DrawList(2, {kItemLift, kItem, kCaffeineImage}, drawing);
  DrawList(3, {0.0f, {0.9f, 1.0f, 0.9f}, kWallImage}, drawing);
  constexpr Point kFixture{0.9f, 2.0f, 0.9f};
  const Box fixtures[] = {{kFixtureLift, kFixture, kFridgeImage},
                          {kFixtureLift, {0.95f, 1.95f, 0.95f}, kPlayerImage},
                          {kFixtureLift, kFixture, kSinkImage},
                          {kFixtureLift, kFixture, kBedImage}};
  // Fridge, sink, bed, then the agent.
  for (int i : {0, 2, 3, 1}) {
    glBindTexture(GL_TEXTURE_2D, textures[fixtures[i].texture]);
    // A texture cannot be bound between glBegin and glEnd, so each fixture gets its own batch.
    if (drawing.batchGroups) glBegin(GL_QUADS);
    DrawBox(x[i], z[i], fixtures[i], drawing);
    if (drawing.batchGroups) glEnd();
  }
  glPopMatrix();
}

// The list is rebuilt each frame from the table's size field and its entries 1 to size, each an x,
// z pair; a missing size gives an empty list.
void FloorScene::ReadList(const char* name, int list) {
  std::vector<Place>& places = lists[list];
  places.clear();
  lua_getfield(state, LUA_GLOBALSINDEX, name);  // list
  lua_getfield(state, -1, "size");              // list size
  const long count = ListSize(lua_tonumber(state, -1));
  lua_pop(state, 1);                            // list
  for (long i = 1; i <= count; ++i) {
    lua_pushnumber(state, static_cast<lua_Number>(i));  // list i
    lua_gettable(state, -2);                            // list entry
    Place place;
    ReadPair(state, place.x, place.z);
    lua_pop(state, 1);                                  // list
    places.push_back(place);
  }
  // Pops the list table, leaving the stack as it was before the call.
  lua_pop(state, 1);
}

void FloorScene::DrawList(int list, const Box& box, const FloorDrawing& drawing) {
  // An empty group binds no texture and opens no batch.
  if (lists[list].empty()) return;
  glBindTexture(GL_TEXTURE_2D, textures[box.texture]);
  if (drawing.batchGroups) glBegin(GL_QUADS);
  for (const Place& place : lists[list]) DrawBox(place.x, place.z, box, drawing);
  if (drawing.batchGroups) glEnd();
}

// One cube, or with batchGroups its corners inside the group's batch.
void FloorScene::DrawBox(float x, float z, const Box& box, const FloorDrawing& drawing) const {
  const float centre[3] = {x, 0.5f + box.lift, z};  // with the world's lift
  const float half[3] = {box.scale.x * 0.5f, box.scale.y * 0.5f, box.scale.z * 0.5f};
  const float from[3] = {eye.x, eye.y, eye.z};
  bool shown[6] = {true, true, true, true, true, true};
  if (drawing.cullHiddenFaces) {
    // A face of a box shows only to an eye beyond its plane.
    for (int f = 0; f < 6; ++f) {
      const FaceSide side = kCubeSides[f];
      // An item at centre y 0.25 with half height 0.25, seen from y 10: the top face gives 9.75 >
      // 0.25 and shows, the bottom gives -9.75 and is skipped.
      shown[f] = (from[side.axis] - centre[side.axis]) * side.sign > half[side.axis];
    }
  }
  // Matrix calls are not allowed between glBegin and glEnd, so batched corners are scaled and
  // placed by hand.
  if (drawing.batchGroups) {
    for (int f = 0; f < 6; ++f) {
      if (!shown[f]) continue;
      for (int i = 4 * f; i < 4 * f + 4; ++i) {
        const Corner& c = kCube[i];
        glTexCoord2f(c.s, c.t);
        glVertex3f(x + c.x * box.scale.x, box.lift + c.y * box.scale.y, z + c.z * box.scale.z);
      }
    }
    return;
  }
  // Unbatched, each box has its own matrix and its own glBegin.
  glPushMatrix();
  glTranslatef(x, box.lift, z);
  glScalef(box.scale.x, box.scale.y, box.scale.z);
  glBegin(GL_QUADS);
  for (int f = 0; f < 6; ++f) {
    if (!shown[f]) continue;
    for (int i = 4 * f; i < 4 * f + 4; ++i) Send(kCube[i]);
  }
  glEnd();
  glPopMatrix();
}

void FloorScene::DrawOverlay(const FloorDrawing& drawing) {
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // Pixel coordinates with the origin at the bottom left; both matrices are saved and restored
  // below.
  glOrtho(0.0, width, 0.0, height, -100.0, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBindTexture(GL_TEXTURE_2D, 0);

  float values[3];
  // Needs are read from the script on each overlay draw; a value of 0.4 draws a fill 20 pixels
  // wide.
  for (int i = 0; i < 3; ++i) values[i] = static_cast<float>(ReadNumber(state, kNeeds[i].global));
  const double playerState = ReadNumber(state, "playerState");
  const bool labels = drawing.lastStep >= FloorStep::kLabels;
  for (int i = 0; i < 3; ++i) {
    const Need& need = kNeeds[i];
    const float y = height - need.rowOffset;
    // Backing is brighter when the need is at least 0.5.
    const float backing = values[i] >= 0.5f ? 1.0f : 0.8f;
    glColor4f(backing, backing, backing, 1);
    glPushMatrix();
    glTranslatef(10.0f, y, -1.0f);
    // The backing is 12 pixels tall against the fill's 10; with the depth test off, the fill shows
    // because it is drawn later.
    glScalef(1.0f, 1.2f, 1.0f);
    Quad(50.0f, 10.0f);
    glPopMatrix();
    glColor4f(need.fill[0], need.fill[1], need.fill[2], 1);
    glPushMatrix();
    glTranslatef(10.0f, y, 0.0f);
    Quad(values[i] * 50.0f, 10.0f);
    glPopMatrix();
    if (labels) {
      // An exact comparison: the label turns green only when playerState equals 5, 6 or 7 for its
      // need.
      if (playerState == need.stateCode) {
        glColor4f(0, 1, 0, 1);
      } else {
        glColor4f(1, 1, 1, 1);
      }
      DrawText(need.label, 70, Truncate(y), drawing.clipText);
    }
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // Depth testing is back on before the rate text, which is why DrawText gives its raster position
  // depth 0.5.
  glEnable(GL_DEPTH_TEST);

  glColor4f(1, 1, 1, 1);
  if (drawing.lastStep >= FloorStep::kRate) {
    // 10 pixels from the left, 20 below the top.
    DrawText(rateText, 10, Truncate(height - 20.0f), drawing.clipText);
  }
}

// At the depth that a raster position in a 2-D projection gets, 0.5: the
// counter is drawn with the depth test on.
void FloorScene::DrawText(const char* text, int x, int y, bool clip) {
  // Sets the raster position in window coordinates, bypassing both matrices.
  glWindowPos3f(static_cast<float>(x), static_cast<float>(y), 0.5f);
  if (clip) {
    // "FPS: 60" is 7 glyphs, so the box is 63 pixels wide and 15 tall, starting 3 under the
    // baseline.
    glScissor(x, y - kGlyphDescent, kGlyphAdvance * static_cast<int>(std::strlen(text)),
              kGlyphHeight);
    glEnable(GL_SCISSOR_TEST);
  }
  glutBitmapString(GLUT_BITMAP_9_BY_15, reinterpret_cast<const unsigned char*>(text));
  // Turned off again so the scissor does not clip later drawing.
  if (clip) glDisable(GL_SCISSOR_TEST);
}
