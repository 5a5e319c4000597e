#pragma once
// The floor of the viewer's frame: the same scene drawn from its description
// alone, sharing no code with the viewer, the cheapest way the viewer's
// drawing order allows. Plain immediate mode, the same primitives, textures,
// transforms and state in the same order, and nothing the picture does not
// need: no redundant state calls, no copies of the world, text placed with
// glWindowPos and clipped to its glyph cells. A frame of the viewer can come
// near this one but not below it without drawing something else or in
// another order.
//
// Also draws the picture in ways the viewer's order does not take (the sky
// last, hidden cube faces left out, every group's boxes in one batch), to
// measure what they would gain, and the frame's steps one at a time, to see
// where its time goes.

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;

// The steps of a frame, in drawing order; a drawing goes up to one of them.
enum class FloorStep {
  kSky,
  kGround,  // grid lines and the textured floor
  kMarker,
  kObjects,  // items, walls, fixtures and the agent
  kBars,     // the need bars without their labels
  kLabels,
  kRate,  // the frame-rate counter: the whole frame
};

struct FloorDrawing {
  FloorStep lastStep = FloorStep::kRate;
  bool clipText = true;
  // The overlay's steps alone over a cleared window, to weigh the text
  // without the whole scene's cost around it.
  bool overlayAlone = false;
  // Options the viewer's order does not take.
  bool skyLast = false;          // the sky after the objects, where the depth test spares it
  bool cullHiddenFaces = false;  // only the cube faces that face the eye
  bool batchGroups = false;      // a group's boxes transformed here, sent as one batch
};

// Monotonic nanoseconds: the frame clock's counter.
std::int64_t FloorClock();

class FloorScene {
public:
  // In the current context, which belongs to a window of the given size:
  // the fixed state, the projection, the 19 images and the world script,
  // run once. Relative paths resolve in the current folder. The first
  // frame's time runs from clockStart, as the viewer's runs from its start.
  FloorScene(const std::string& scriptPath, int width, int height,
             std::int64_t clockStart = FloorClock());
  ~FloorScene();
  FloorScene(const FloorScene&) = delete;
  FloorScene& operator=(const FloorScene&) = delete;

  // Everything a frame computes before it draws, for a frame of dt seconds:
  // the ground pick, the script's Update(dt, 0), the marker's bob and the
  // counter's text.
  void Update(double dt);
  // Draws the current state into the back buffer; changes nothing but the
  // picture, so two drawings in a row give the same pixels.
  void Draw(const FloorDrawing& drawing = {});
  // A frame as the viewer runs one: the clock, Update, Draw, the swap.
  void Frame(const FloorDrawing& drawing = {});

  // Window pixels, y downwards from the top, as the pointer gives them.
  float mouseX = 0.0f;
  float mouseY = 0.0f;

  // Wall-clock seconds that construction spent on the world script and on
  // the images, for a start-up broken into its phases.
  double scriptSeconds = 0.0;
  double imageSeconds = 0.0;

private:
  struct Point {
    float x, y, z;
  };
  struct Place {
    float x, z;
  };
  struct Box {
    float lift;  // y of the box's centre before the world's lift of 0.5
    Point scale;
    int texture;
  };

  void DrawSky();
  void DrawGround();
  void DrawMarker();
  void DrawObjects(const FloorDrawing& drawing);
  void ReadList(const char* name, int list);
  void DrawList(int list, const Box& box, const FloorDrawing& drawing);
  void DrawBox(float x, float z, const Box& box, const FloorDrawing& drawing) const;
  void DrawOverlay(const FloorDrawing& drawing);
  void DrawText(const char* text, int x, int y, bool clip);

  lua_State* state = nullptr;
  unsigned int textures[19] = {};
  float width;
  float height;
  Point eye{10.5f, 25.0f, -6.0f};
  Point view{};
  Point picked{};
  float markerPhase = 0.0f;
  float markerSpeed = 2.0f;
  bool counterStarted = false;
  double fpsCountdown = 0.0;
  double fpsShown = 0.0;
  char rateText[32] = "FPS: 0";
  std::int64_t lastTick;
  // The four lists as the last frame read them; kept, so that a read
  // allocates nothing once they have grown.
  std::vector<Place> lists[4];
};
