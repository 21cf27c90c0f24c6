// The display on SDL: a renderer with vsync on the game window and one streaming texture that
// takes the 640x480 view in RGB565. Full screen is a desktop-sized window with the view
// letterboxed at its logical size, so there is no mode switch and SDL maps the pointer to
// view coordinates. One device with one 640x480 mode of 16 bits is offered.
//
// The game presents at the screen's rate whether or not anything moved, and most frames of a
// waiting game repeat the one before. The display keeps a copy of the view it last uploaded;
// a present whose view matches it changes nothing on the screen and is left out, and of a view
// that differs only the band of rows that changed is uploaded. Whatever may have spoiled or
// lost the window's picture (an expose, a show or restore, a size, mode or display change, a
// new texture) makes the next present upload and show the whole view again.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/sdl/display_sdl.h"

namespace platform {
namespace {

struct SdlDisplay {
  bool open = false;
  bool fullScreen = false;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int32_t width = 0, height = 0;
  bool lost = false;       // a render reset took the texture
  bool wrongMode = false;  // the displays changed under the window
  // The view as it was last uploaded, width x height; `stale` when the window may no longer
  // show it (or the texture no longer holds it).
  std::vector<uint16_t> shown;
  DisplayRect shownRect;  // the buffer's rectangle that `shown` was copied from
  bool stale = true;
  uint32_t textureFormat = SDL_PIXELFORMAT_RGB565;
  bool softwareRenderer = false;  // SDL's own, into the window's picture
  std::string error;
};
SdlDisplay s;

void Fail(const char* what) { s.error = std::string(what) + ": " + SDL_GetError(); }

int DisplayIndex() {
  SDL_Window* window = sdl::MainSdlWindow();
  const int index = window ? SDL_GetWindowDisplayIndex(window) : 0;
  return index < 0 ? 0 : index;
}

void DestroyTexture() {
  if (s.texture) SDL_DestroyTexture(s.texture);
  s.texture = nullptr;
}

// The texture takes the window's own 32-bit format where the renderer has it, so that the
// copy to the window (scaled, full screen) is one of the same format, which costs a fraction
// of a copy that converts the view's RGB565 pixel by pixel as it scales; the view is then
// converted as it is uploaded, only the rows that changed.
bool ThirtyTwoBit(uint32_t format) {
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ||
         format == SDL_PIXELFORMAT_BGR888 || format == SDL_PIXELFORMAT_ABGR8888;
}

uint32_t TextureFormat() {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(s.renderer, &info) != 0) return SDL_PIXELFORMAT_RGB565;
  SDL_Window* window = sdl::MainSdlWindow();
  const uint32_t wanted[] = {window ? SDL_GetWindowPixelFormat(window) : 0u,
                             SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888};
  for (uint32_t format : wanted) {
    if (!ThirtyTwoBit(format)) continue;
    for (uint32_t i = 0; i < info.num_texture_formats; ++i)
      if (info.texture_formats[i] == format) return format;
  }
  return SDL_PIXELFORMAT_RGB565;
}

bool CreateTexture() {
  s.stale = true;
  s.textureFormat = TextureFormat();
  s.texture = SDL_CreateTexture(s.renderer, s.textureFormat, SDL_TEXTUREACCESS_STREAMING,
                                s.width, s.height);
  if (!s.texture && s.textureFormat != SDL_PIXELFORMAT_RGB565) {
    s.textureFormat = SDL_PIXELFORMAT_RGB565;
    s.texture = SDL_CreateTexture(s.renderer, s.textureFormat, SDL_TEXTUREACCESS_STREAMING,
                                  s.width, s.height);
  }
  if (!s.texture) Fail("texture");
  // An alpha channel, where the format has one, is opaque and never blended.
  else SDL_SetTextureBlendMode(s.texture, SDL_BLENDMODE_NONE);
  return s.texture != nullptr;
}

// RGB565 to 8 bits a channel, each channel's top bits repeated below it (so white stays
// white), opaque, red in bits 16-23 or (swapped) in bits 0-7.
void ConvertRow(const uint16_t* from, uint32_t* to, size_t count, bool swapped) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = from[i];
    const uint32_t r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
    const uint32_t r = (r5 << 3) | (r5 >> 2), g = (g6 << 2) | (g6 >> 4), b = (b5 << 3) | (b5 >> 2);
    to[i] = 0xFF000000u | (swapped ? (b << 16) | (g << 8) | r : (r << 16) | (g << 8) | b);
  }
}

// The rows of the band from the kept copy into the texture.
bool Upload(const SDL_Rect& band) {
  const size_t width = size_t(s.width);
  const uint16_t* rows = &s.shown[size_t(band.y) * width];
  if (s.textureFormat == SDL_PIXELFORMAT_RGB565)
    return SDL_UpdateTexture(s.texture, &band, rows, int(width * sizeof(uint16_t))) == 0;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(s.texture, &band, &pixels, &pitch) != 0) return false;
  const bool swapped = s.textureFormat == SDL_PIXELFORMAT_BGR888 ||
                       s.textureFormat == SDL_PIXELFORMAT_ABGR8888;
  for (int y = 0; y < band.h; ++y)
    ConvertRow(rows + size_t(y) * width,
               reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch)),
               width, swapped);
  SDL_UnlockTexture(s.texture);
  return true;
}

// Mesa's software rasterisers spend about 3 ms of processor time (on several threads) on
// each present of the view.
bool SoftwareGl() {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(s.renderer, &info) != 0 || !info.name ||
      std::strncmp(info.name, "opengl", 6) != 0)
    return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const char* name = reinterpret_cast<const char*>(getString(kGlRenderer));
  return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                  std::strstr(name, "Software Rasterizer"));
}

int RenderDriver(const char* name) {
  for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n; ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, name) == 0)
      return i;
  }
  return -1;
}

// For SDL's own renderer, the number of view rows (1 to 16) that the scaled view maps onto a
// whole number of output rows, from the view's place in the output as the logical size
// letterboxes it; 0 when there is none or another renderer draws.
int BandPeriod(int outWidth, int outHeight) {
  if (!s.softwareRenderer || outWidth <= 0 || outHeight <= 0) return 0;
  // The view's height in the output: the whole height, or less where bars lie above and below.
  const int64_t viewHeight = int64_t(outWidth) * s.height < int64_t(outHeight) * s.width
                                 ? int64_t(outWidth) * s.height / s.width
                                 : int64_t(outHeight);
  for (int k = 1; k <= 16; ++k)
    if (int64_t(k) * viewHeight % s.height == 0) return k;
  return 0;
}

}  // namespace

DesktopInfo GetDesktop() {
  DesktopInfo info{0, 0, 16};
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(DisplayIndex(), &mode) == 0) {
    info.width = mode.w;
    info.height = mode.h;
  }
  // The desktop's real size: on one no larger than the view the window would not fit, and
  // the set-up makes it full screen. (Any depth takes the window: the renderer converts the
  // 16-bit view to the desktop's format, so the depth is given as the view's.)
  return info;
}

int64_t ReadDesktopPixel(uint32_t colour) {
  if (!s.open) return -1;
  // The desktop counts as 16 bits of RGB565.
  const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  return int64_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

int32_t DisplayDeviceCount() { return sdl::MainSdlWindow() ? 1 : 0; }

bool OpenDisplayDevice(int32_t device) {
  if (device != 0 || !sdl::MainSdlWindow()) {
    s.error = "no such display device";
    return false;
  }
  s.open = true;
  return true;
}

void CloseDisplayDevice() {
  ReleaseDisplayScreen();
  s.open = false;
  s.fullScreen = false;
}

void DescribeDisplayDevice(DisplayDeviceInfo& out) {
  out = DisplayDeviceInfo{};
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* name = SDL_GetDisplayName(DisplayIndex());
  std::snprintf(out.driverName, sizeof out.driverName, "%s", driver ? driver : "sdl");
  std::snprintf(out.driverDescription, sizeof out.driverDescription, "%s", name ? name : "Display");
  std::snprintf(out.identifier, sizeof out.identifier, "SDL renderer");
}

int32_t DisplayModeCount() { return s.open ? 1 : 0; }

bool GetDisplayModeInfo(int32_t index, DisplayModeInfo& out) {
  if (!s.open || index != 0) return false;
  out = DisplayModeInfo{640, 480, 16, DisplayRefreshRate(), 0xF800, 0x07E0, 0x001F};
  return true;
}

bool SetDisplayCooperation(bool fullScreen) {
  SDL_Window* window = sdl::MainSdlWindow();
  if (!s.open || !window) {
    s.error = "no display device";
    return false;
  }
  SDL_SetWindowBordered(window, fullScreen ? SDL_FALSE : SDL_TRUE);
  s.fullScreen = fullScreen;
  s.stale = true;
  return true;
}

bool SetDisplayMode(int32_t, int32_t, int32_t) {
  SDL_Window* window = sdl::MainSdlWindow();
  if (!s.open || !window) {
    s.error = "no display device";
    return false;
  }
  // Full screen is the window manager's to give: with none (a bare X server) the window
  // would keep its size while SDL draws for the whole screen, so that only a corner of the
  // picture shows. The window is given the screen's place and size itself first.
  s.stale = true;
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(DisplayIndex(), &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
  }
  if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
    Fail("full screen");
    return false;
  }
  return true;
}

void RestoreDisplayMode() {
  SDL_Window* window = sdl::MainSdlWindow();
  s.stale = true;
  if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0)
    SDL_SetWindowFullscreen(window, 0);
}

bool CreateDisplayScreen(int32_t width, int32_t height) {
  SDL_Window* window = sdl::MainSdlWindow();
  if (!s.open || !window || width <= 0 || height <= 0) {
    s.error = "no display device";
    return false;
  }
  ReleaseDisplayScreen();
  if (!s.renderer && !sdl::CreateRenderer()) return false;
  s.width = width;
  s.height = height;
  if (SDL_RenderSetLogicalSize(s.renderer, width, height) != 0) {
    Fail("logical size");
    return false;
  }
  if (!CreateTexture()) return false;
  s.lost = false;
  s.wrongMode = false;
  return true;
}

// The renderer stays with the window; only the screen's texture goes.
void ReleaseDisplayScreen() { DestroyTexture(); }

void PlaceDisplayWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
  SDL_Window* window = sdl::MainSdlWindow();
  if (!window) return;
  s.stale = true;
  if (width > 0 && height > 0) SDL_SetWindowSize(window, width, height);
  SDL_SetWindowPosition(window, x, y);
}

DisplayStatus TestDisplay() {
  SDL_Window* window = sdl::MainSdlWindow();
  if (!window || !s.renderer || !s.texture) return DisplayStatus::Unavailable;
  if (s.wrongMode) return DisplayStatus::WrongMode;
  // A minimised full-screen display has no screen to show on.
  if (s.fullScreen && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0)
    return DisplayStatus::Unavailable;
  return DisplayStatus::Ok;
}

// The renderer presents at the vertical blank in every case, so waitForBlank changes nothing.
PresentResult PresentView(const uint16_t* pixels, int32_t pitch, int32_t rows,
                          const DisplayRect& rect, bool, const uint8_t* drawnRows) {
  if (!s.renderer || !s.texture) return PresentResult::Failed;
  if (s.lost) return PresentResult::Lost;
  if (!pixels || rect.Width() != s.width || rect.Height() != s.height || rect.left < 0 ||
      rect.top < 0 || rect.right > pitch || rect.bottom > rows) {
    s.error = "the view does not fit the screen or the back buffer";
    return PresentResult::Failed;
  }
  // The runs of rows that differ from the view last uploaded, kept in its copy as they are
  // compared. Changes apart from each other (a lamp near the top, the pointer at the foot)
  // are uploaded and drawn as runs of their own rather than as one band over every row
  // between them; runs closer than kRunGap rows are joined, and past kMaxRuns the last one
  // takes in the rest.
  constexpr size_t kMaxRuns = 8, kRunGap = 8;
  struct RowRun {
    size_t top, bottom;
  };
  std::array<RowRun, kMaxRuns> runs{};
  size_t runCount = 0;
  const size_t width = size_t(s.width), height = size_t(s.height);
  const uint16_t* first = pixels + size_t(rect.top) * size_t(pitch) + size_t(rect.left);
  const size_t rowBytes = width * sizeof(uint16_t);
  if (s.shown.size() != width * height) {
    s.shown.assign(width * height, 0);
    s.stale = true;
  }
  const bool wholeFrame = s.stale;
  const bool sameRect = rect == s.shownRect;
  s.shownRect = rect;
  for (size_t y = 0; y < height; ++y) {
    const uint16_t* row = first + y * size_t(pitch);
    uint16_t* kept = &s.shown[y * width];
    // Rows nobody drew on are not even compared: reading the whole view for every present
    // was most of what an idle game cost.
    if (!s.stale && ((drawnRows && sameRect && !drawnRows[y]) ||
                     std::memcmp(row, kept, rowBytes) == 0))
      continue;
    std::memcpy(kept, row, rowBytes);
    if (runCount > 0 && (y < runs[runCount - 1].bottom + kRunGap || runCount == kMaxRuns))
      runs[runCount - 1].bottom = y + 1;
    else
      runs[runCount++] = {y, y + 1};
  }
  if (runCount == 0) return PresentResult::Ok;  // the window shows this view already
  // Until this present is through, the window's picture and the copy may disagree.
  s.stale = true;
  for (size_t i = 0; i < runCount; ++i) {
    const SDL_Rect band{0, int(runs[i].top), s.width, int(runs[i].bottom - runs[i].top)};
    if (!Upload(band)) {
      Fail("upload");
      return PresentResult::Failed;
    }
  }
  int outWidth = 0, outHeight = 0;
  const bool measured = SDL_GetRendererOutputSize(s.renderer, &outWidth, &outHeight) == 0;
  const bool bars = !measured || int64_t(outWidth) * s.height != int64_t(outHeight) * s.width;
  // SDL's own renderer draws into the window's picture, which keeps what it showed, so only
  // the runs need drawing again, scaled as the whole view is: each run's edges are widened to
  // rows that land on whole rows of the output. Other renderers start each frame afresh.
  const int period = wholeFrame ? 0 : BandPeriod(outWidth, outHeight);
  bool copied = true;
  if (period > 0) {
    int drawnTo = 0;  // widened runs may meet: rows already drawn are not drawn again
    for (size_t i = 0; i < runCount && copied; ++i) {
      const int bandTop = std::max(drawnTo, int(runs[i].top) / period * period);
      const int bandEnd = std::min(s.height, (int(runs[i].bottom) + period - 1) / period * period);
      if (bandEnd <= bandTop) continue;
      const SDL_Rect band{0, bandTop, s.width, bandEnd - bandTop};
      copied = SDL_RenderCopy(s.renderer, s.texture, &band, &band) == 0;
      drawnTo = bandEnd;
    }
  } else {
    if (bars) {
      // The letterbox bars: a clear of the whole output costs as much as the rest of a
      // software present, so it is left out where the output has the view's shape.
      SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
      SDL_RenderClear(s.renderer);
    }
    copied = SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr) == 0;
  }
  if (!copied) {
    Fail("copy");
    return PresentResult::Failed;
  }
  SDL_RenderPresent(s.renderer);
  s.stale = false;
  return PresentResult::Ok;
}

bool RestoreDisplay() {
  if (!s.renderer) return false;
  DestroyTexture();
  if (!CreateTexture()) return false;
  s.lost = false;
  return true;
}

int32_t DisplayRefreshRate() {
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(DisplayIndex(), &mode) != 0) return 0;
  return mode.refresh_rate;
}

// No system file dialogs exist on this backend, so none has to be moved.
void RecentreDialog(WindowHandle) {}

const char* LastDisplayError() { return s.error.c_str(); }

namespace sdl {

bool CreateRenderer() {
  SDL_Window* window = MainSdlWindow();
  if (!window) return false;
  if (!s.renderer) s.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (s.renderer && SoftwareGl()) {
    // SDL's own renderer into the window's framebuffer does the same present for a tenth of
    // the processor time; the game paces its presents itself.
    SDL_DestroyRenderer(s.renderer);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    s.renderer = SDL_CreateRenderer(window, RenderDriver("software"), 0);
  }
  // A driver without vsync still shows the game; the presents are paced anyway.
  if (!s.renderer) s.renderer = SDL_CreateRenderer(window, -1, 0);
  if (!s.renderer) Fail("renderer");
  SDL_RendererInfo info;
  s.softwareRenderer = s.renderer && SDL_GetRendererInfo(s.renderer, &info) == 0 && info.name &&
                       std::strcmp(info.name, "software") == 0;
  return s.renderer != nullptr;
}

void HandleDisplayEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (s.texture) s.lost = true;
      s.stale = true;
      break;
    case SDL_DISPLAYEVENT:
      if (s.texture) s.wrongMode = true;
      s.stale = true;
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          s.stale = true;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

void WindowDestroyed() {
  ReleaseDisplayScreen();
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  s.renderer = nullptr;
  s.fullScreen = false;
}

}  // namespace sdl
}  // namespace platform
