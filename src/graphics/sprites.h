// The screen-object renderer: everything drawn over a background is an object in one list
// sorted by depth. Every move, show, hide or removal recomposes the rectangle it changes,
// from the background and every shown object meeting it in list order, in a work buffer,
// and writes the result to the back buffer (or into the capture picture). A lighter path
// moves the mouse pointer and tells, pixel-exactly, which objects lie under it.
//
// Pictures are the loaded blocks the primitives take (see primitives.h): a Picture16 is
// u16 w, u16 h and w x h RGB565 pixels, a Picture8 adds a 128-colour palette. Their pixels
// are read in place as 16-bit words, so a block must start at an even address (every
// loader allocates from the heap). A panel is raw RGB565 pixels with their own row pitch.
//
// Threads: the about box's scroller moves its object from a timer thread, so every entry
// point below holds DisplayMutex() (graphics/display.h), which the present holds while it
// copies the back buffer. Code that changes ScreenObjectList's fields directly while that
// thread may run (backgrounds, switches, the count) takes the same mutex.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

// ---- sizes

inline constexpr int16_t kMaxScreenObjects = 100;
inline constexpr int16_t kSceneWidth = 1016;        // widest scene, and the panels' clip
inline constexpr int16_t kBackBufferWidth = 1024;   // clip rectangles never reach past it
inline constexpr int16_t kBackBufferHeight = 480;
inline constexpr uint32_t kWorkBufferPixels = 500000;        // 1,000,000 bytes
inline constexpr uint32_t kPointerBufferPixels = 9998;       // 19,996 bytes
inline constexpr uint32_t kEdgeBufferPixels = 100000;        // 200,000 bytes
inline constexpr int16_t kHiddenSceneY = 700;                // below the screen
inline constexpr int16_t kPointerDepth = 2000;               // RedrawAllSprites(0) leaves it out
inline constexpr float kKeepScale = 16.0f;                   // "keep the current scale"

// Object kinds.
inline constexpr uint16_t kKindPicture8 = 8;    // scalable, mirrorable Picture8
inline constexpr uint16_t kKindPicture16 = 16;  // fixed Picture16
inline constexpr uint16_t kKindPanel = 18;      // raw pixels with their own pitch

struct ScreenObject {
  uint16_t Id = 0;
  int16_t X = 0, Y = 0;
  int16_t Width = 0, Height = 0;  // as drawn (after scaling); 0 until first placed
  int16_t Depth = 0;              // lower is drawn first
  uint16_t Kind = 0;
  uint16_t Shown = 0;
  uint16_t StepFrac = 0;          // 16.16 step: source pixels per drawn pixel
  int16_t StepInt = 1;            // negative: drawn mirrored
  int16_t ClipX0 = 0, ClipY0 = 0, ClipX1 = 0, ClipY1 = 0;  // never drawn outside
  uint16_t Pitch = 0;             // a panel's row length in pixels
  uint16_t SkipFlag = 0;          // left out by RedrawAreaUnflagged
  float Scale = 1.0f;             // as last given: negative mirrors, 16.0 keeps
  const void* Image = nullptr;    // Picture8 or Picture16 block, or a panel's first pixel
};

// The current object's new place while it is composed.
struct SpriteMoveState {
  int16_t X = 0, Y = 0, Width = 0, Height = 0;
  uint16_t StepFrac = 0;
  int16_t StepInt = 1;
  const void* Image = nullptr;
  int16_t Dx = 0, Dy = 0;  // new corner minus old corner
  bool Clipped = false;    // an edge was cut to the clip rectangle
};

struct CoveringIdList {
  uint16_t Count = 0;
  std::array<uint16_t, kMaxScreenObjects> Ids{};
};

struct PointerHitListData {
  uint16_t Count = 0;
  std::array<uint16_t, kMaxScreenObjects> Ids{};
  std::array<uint16_t, kMaxScreenObjects> Hits{};  // OR of the pixels the object covered
};

// A y moved away by HideSceneSprites, kept by object id so that a list changed in between
// still gets each object's own y back.
struct SavedSpriteY {
  uint16_t Id = 0;
  bool Used = false;
  int32_t Y = 0;
};

struct ScreenObjectListData {
  std::array<ScreenObject, kMaxScreenObjects> Objects{};  // the first Count in use, by depth
  int16_t Count = 0;
  uint32_t NextId = 0;   // never reset; an id is its low 16 bits
  int16_t Current = -1;  // the object being composed

  const void* ScreenBackground = nullptr;       // Picture16 that composed areas start from
  const void* CompositionBackground = nullptr;  // Picture16 that RedrawArea starts from
  void* CapturePicture = nullptr;               // Picture16 that takes the output while captured
  std::atomic<uint8_t> CaptureSwitch{0};
  std::atomic<uint8_t> PointerOverCapture{0};   // the pointer's background is the capture picture
  std::atomic<uint8_t> RedrawOnMove{1};         // 0: moves update records but draw nothing
  std::atomic<uint8_t> ScreenReady{1};          // 0 while an area is half composed
  std::atomic<int32_t> SoftenSpriteEdges{1};    // soften the edges of the current object

  std::array<uint16_t, kWorkBufferPixels> WorkBuffer{};  // an area, pitch = its width
  // A Picture16 block: elements 0 and 1 are its width and height.
  std::array<uint16_t, 2 + kPointerBufferPixels> PointerBuffer{};
  std::array<uint16_t, kEdgeBufferPixels> EdgeBuffer{};

  CoveringIdList CoveringIds;
  PointerHitListData PointerHitList;
  std::array<SavedSpriteY, kMaxScreenObjects> SavedY{};
  SpriteMoveState Move;     // MoveSprite, MovePanel, Show, Hide, Remove
  SpriteMoveState MoveAlt;  // MoveSpriteAlt
};
extern ScreenObjectListData ScreenObjectList;

// ---- the list
// Ids name objects; an operation on an id that is not in the list does nothing.

// The list index of the first object with the id, or -1.
int16_t FindSprite(uint16_t id);
// A picture object, hidden and unplaced, inserted before the first object of equal or
// greater depth (so the newest of equal depth lies underneath). Kind 16 when the scale is
// exactly 16.0, else kind 8. The clip rectangle is held inside the back buffer. With the
// list full the id is still returned, but nothing is inserted and stderr is told.
uint16_t AddSprite(const void* image, int16_t depth, float scale, int16_t clipX0, int16_t clipY0,
                   int16_t clipX1, int16_t clipY1, int8_t skipFlag);
// A panel: raw pixels `pitch` apart, clipped to the scene; placed by its first MovePanel.
uint16_t AddPanel(const uint16_t* pixels, int16_t depth, int16_t width, int16_t height,
                  uint16_t pitch);
// Removes the object without drawing anything (its pixels stay on the screen).
void DeleteSprite(uint16_t id);
void SetSpriteClip(uint16_t id, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
// Swap with the neighbour before / after; depths stay with their list positions. An object
// never moves into the last position. Nothing is drawn.
void SpriteBackward(uint16_t id);
void SpriteForward(uint16_t id);

// ---- drawing operations

// New place, image and scale; shows the object and recomposes (unless RedrawOnMove is 0).
// Scale: negative mirrors; |scale| 16.0 keeps the scale the object is drawn at.
void MoveSprite(uint16_t id, int16_t x, int16_t y, const void* image, float scale);
void MovePanel(uint16_t id, int16_t x, int16_t y);
void ShowSprite(uint16_t id);
void HideSprite(uint16_t id);
// Erases the object when shown, then takes it out of the list.
void RemoveSprite(uint16_t id);
// Redraw one object (a list index) in place, as a move to where it is.
void RedrawSprite(int16_t index);
void RedrawPanel(int16_t index);
// The ScreenBackground onto the screen, then every shown object with an image and a depth
// below depthLimit + 2000, in list order.
void RedrawAllSprites(int32_t depthLimit);
// Moves every shown non-panel object below depth 2000 to y 700, and back.
void HideSceneSprites();
void RestoreSceneSprites();

// Composes the rectangle (x, y, w, h) from the CompositionBackground and every shown object
// of depth <= depthLimit other than excludeId into dstBuf at (dstX, dstY), touching no
// renderer state. dstBuf must hold the w x h rectangle at (dstX, dstY) with dstPitch.
void RedrawArea(int16_t x, int16_t y, int16_t w, int16_t h, int16_t depthLimit, int16_t dstX,
                int16_t dstY, uint16_t dstPitch, uint16_t* dstBuf, uint16_t excludeId);
// The same, leaving out objects whose skip flag is set.
void RedrawAreaUnflagged(int16_t x, int16_t y, int16_t w, int16_t h, int16_t depthLimit,
                         int16_t dstX, int16_t dstY, uint16_t dstPitch, uint16_t* dstBuf,
                         uint16_t excludeId);

// ---- the pointer
// Moves the pointer object, composing its area from the background (or the capture picture)
// and the objects under it into the pointer buffer, and fills PointerHitList with every
// shown object other than the pointer and the last one that lies under it.
void MoveSpriteAlt(uint16_t id, int16_t x, int16_t y, const void* image, float scale);

// ---- the compositors and their edge helpers, on the move state of the current object

void ComposeArea(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t drawCurrent);
void ComposeAreaAlt(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t drawCurrent);
// min(a, b) raised to the current object's clip x0 (y0); max(a, b) lowered to clip x1 (y1).
// Each sets the move state's clipped flag when it had to move the edge.
int16_t ClipEdgeX0(int16_t a, int16_t b);
int16_t ClipEdgeY0(int16_t a, int16_t b);
int16_t ClipEdgeX1(int16_t a, int16_t b);
int16_t ClipEdgeY1(int16_t a, int16_t b);
int16_t ClipEdgeAltX0(int16_t a, int16_t b);
int16_t ClipEdgeAltY0(int16_t a, int16_t b);
int16_t ClipEdgeAltX1(int16_t a, int16_t b);
int16_t ClipEdgeAltY1(int16_t a, int16_t b);
inline constexpr int16_t SpriteMin(int16_t a, int16_t b) { return a < b ? a : b; }
inline constexpr int16_t SpriteMax(int16_t a, int16_t b) { return a > b ? a : b; }

// The 16.16 step and drawn size of a Picture8 of w x h at a scale (its magnitude; the sign
// mirrors): q = trunc(65535 / s), fraction q mod 65535, whole part q div 65535, negated
// when mirrored; sizes trunc(w x s) and trunc(h x s). A scale that is not positive or not a
// number gives size 0.
struct SpriteStep {
  int16_t Width = 0, Height = 0;
  uint16_t StepFrac = 0;
  int16_t StepInt = 1;
};
SpriteStep ScaleToStep(uint16_t pictureWidth, uint16_t pictureHeight, float scale);
