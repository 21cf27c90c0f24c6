// vqtool scene: a scene loaded by the game's own LoadScene and its tables printed one record
// a line; the route the game's path search finds over its floor, and the walk the game plans
// from it round the scene's objects; an animation started as the script starts it and run
// by the game's frame step, one step a line; a film played in the scene by the film player
// program; the fixture scene's archives written to a folder.
//
// The renderer draws into a memory screen and the sound device is never started, so a
// scene loads here exactly as in the game, without a window. A scene the game refuses ends
// vqtool the way it ends the game: its message on standard output, its exit code.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "datakit/scene_writer.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "png_io.h"
#include "scene/dispatch.h"
#include "scene/herowalk.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/route.h"
#include "scene/walk.h"
#include "script/animasteps.h"
#include "script/commands.h"
#include "script/executor.h"
#include "script/framesteps.h"
#include "script/gameclock.h"
#include "script/gamerun.h"
#include "script/macros.h"
#include "shell/bytes.h"
#include "vqtool.h"

namespace vqtool {

const char kSceneUsage[] =
    "vqtool scene dump ARCHIVE NAME.CCG [--global GLOBAL.PAK] [--resource RESOURCE.PAK]\n"
    "                  [--global-insertion NAME] [--global-film NAME]\n"
    "vqtool scene path ARCHIVE NAME.CCG X0 Y0 X1 Y1 [--global ...] [--resource ...]\n"
    "vqtool scene route ARCHIVE NAME.CCG X0 Y0 X1 Y1 [--mode 0|1] [--global ...] [--resource ...]\n"
    "vqtool scene anima ARCHIVE NAME.CCG ANIMA KIND [--backward] [--delay N] [--track T]\n"
    "                   [--steps N] [--png OUTDIR] [--global ...] [--resource ...]\n"
    "    starts the animation as the script's ANIMA does and runs its frame step, one line a\n"
    "    step: step INDEX FRAME POSITION X Y, then end INDEX when it ends; FRAME -1 when\n"
    "    nothing was drawn, POSITION the track position or the film's frame counter, else -1\n"
    "vqtool scene film ARCHIVE NAME.CCG FILM X Y MODE [--window] [--global-film] [--png OUTDIR]\n"
    "                  [--global ...] [--resource ...]\n"
    "    plays the film as RUNFILM does (--window: RUNFILMP, and --global-film: RUNGLOBALFILMP\n"
    "    from the global archive) on the test backend: window LEFT TOP WIDTH HEIGHT STYLE,\n"
    "    frame TICK NAME and effect TICK NAME CHANNEL VOLUME by the film's ticks, end FRAMES\n"
    "vqtool scene make OUTDIR\n";

namespace {

int SceneUsage() { return PrintUsage({kSceneUsage}); }

// scene anima's steps when none are given: an animation that never ends stops here.
constexpr int16_t kMaxAnimaSteps = 1000;

// Every failure the archive layer met while the scene loaded, in order.
std::vector<IoFailure> loadFailures;
uint8_t RecordingGiveUpHook(int8_t code, const char* name) {
  loadFailures.push_back({code, name ? name : ""});
  return GiveUpHook(code, name);
}

struct SceneOptions {
  std::string archive, name;
  std::string global, resource;
  std::string globalInsertion, globalFilm;
  std::string mode;                     // scene route's planning mode; empty: not given
  std::vector<std::string> positional;  // what follows the scene name
};

bool ParseOptions(int argc, char** argv, SceneOptions& o) {
  std::vector<std::string> plain;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (a == "--global") {
      if (!value(o.global)) return false;
    } else if (a == "--resource") {
      if (!value(o.resource)) return false;
    } else if (a == "--global-insertion") {
      if (!value(o.globalInsertion)) return false;
    } else if (a == "--global-film") {
      if (!value(o.globalFilm)) return false;
    } else if (a == "--mode") {
      if (!value(o.mode)) return false;
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      return false;
    } else {
      plain.push_back(a);
    }
  }
  if (plain.size() < 2) return false;
  o.archive = plain[0];
  o.name = plain[1];
  o.positional.assign(plain.begin() + 2, plain.end());
  return true;
}

// The game's 14 ms tick does not run in vqtool; the path search's ticks come from the
// monotonic clock instead, so its time bounds hold.
uint32_t MonotonicTick() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  return static_cast<uint32_t>(ms / 14);
}

// Opens the archives, gives the renderer a memory screen and loads the scene. Returns
// false (the message printed) when an archive cannot be opened; a scene the game refuses
// ends the process inside LoadScene.
bool LoadSceneFromArchives(const SceneOptions& o) {
  static std::vector<uint16_t> screen(size_t{kBackBufferWidth} * kBackBufferHeight, 0);
  DisplayState.ScreenPixels = screen.data();
  DisplayState.ScreenPitch = kBackBufferWidth;
  EnsureSceneRegions();

  if ((GameArchives.scene = OpenHostArchive(o.archive, RecordingGiveUpHook)) < 0) return false;
  if (!o.global.empty() && (GameArchives.global = OpenHostArchive(o.global, RecordingGiveUpHook)) < 0) return false;
  if (!o.resource.empty()) {
    if ((GameArchives.interface = OpenHostArchive(o.resource, RecordingGiveUpHook)) < 0) return false;
    LoadElementList();
  }
  char name[kPakNameSize] = {};
  if (o.name.size() >= sizeof name) {
    Fail(o.name + ": scene name too long");
    return false;
  }
  std::memcpy(name, o.name.c_str(), o.name.size());
  LoadScene(name);
  return true;
}

std::string Text(const char* field, size_t size) { return std::string(field, ::strnlen(field, size)); }
template <size_t N>
std::string Text(const char (&field)[N]) {
  return Text(field, N);
}
template <size_t N>
std::string Text(const std::array<char, N>& field) {
  return Text(field.data(), N);
}

void PrintInsertionLines(int first, int count) {
  for (int i = first; i < first + count && i >= 0 && i <= kMaxInsertionLines; ++i) {
    const InsertionLine& l = Insertions.line[size_t(i)];
    std::printf("insline %d %s %d %d %d %d %d %d %d %d %d %d\n", i, Text(l.frame).c_str(), l.xRight, l.xLeft, l.y,
                l.shadow1X, l.shadow1Y, l.shadow2X, l.shadow2Y, l.effect, l.effectChannel, l.effectVolume);
  }
}

void PrintFilm(const char* word, int index) {
  const FilmRecord& f = Films.f[size_t(index)];
  std::printf("%s %d %s %d %d\n", word, index, Text(f.name).c_str(), f.frameCount, f.delay);
  for (int k = f.firstFrame; k < f.firstFrame + f.frameCount && k >= 0 && k < kMaxFilmFrames; ++k)
    std::printf("filmframe %d %s %d %d\n", k, Text(Films.frame[size_t(k)]).c_str(), Films.dx[size_t(k)],
                Films.dy[size_t(k)]);
  for (const FilmEffect& e : f.effects)
    if (e.frame >= 0)
      std::printf("filmeffect %d %d %s %d %d %d\n", index, e.frame, Text(e.sample).c_str(), e.channel, e.sampleIndex,
                  e.volume);
}

void PrintTables(const SceneOptions& o) {
  std::printf("view %d %d %d %d %d\n", SceneView.wide.load(), SceneView.sceneWidth, SceneView.startScroll,
              SceneView.minScroll.load(), SceneView.maxScroll.load());
  std::printf("perspective %d %d %g\n", ScenePerspective.horizon, ScenePerspective.baseY,
              double(ScenePerspective.factor));
  for (int i = 0; i < SceneLights.count && i < kMaxSceneLights; ++i)
    std::printf("light %d %d %d\n", i, SceneLights.p[size_t(i)].x, SceneLights.p[size_t(i)].y);
  std::printf("colours %u %u %u %u %u %u\n", SubtitleColours[0], SubtitleColours[1], SubtitleColours[2],
              SubtitleColours[3], SubtitleColours[4], SubtitleColours[5]);

  for (int i = 0; i < SceneElements.count && i < kMaxSceneElements; ++i) {
    const SceneElement& e = SceneElements.e[size_t(i)];
    std::printf("element %d %s %d %d %d %g %d %d %d\n", i, Text(e.name).c_str(), e.kind, e.x, e.y, double(e.scale),
                e.obstacle ? 1 : 0, e.centreX, e.centreY);
    std::printf("outline %d %d %d %d %d %d %d %d %d\n", i, e.corner[0].x, e.corner[0].y, e.corner[1].x, e.corner[1].y,
                e.corner[2].x, e.corner[2].y, e.corner[3].x, e.corner[3].y);
    std::printf("elementstate %d %d %d %d\n", i, e.hiddenAtStart, e.filmElement, e.animated);
    if (!o.resource.empty()) {
      char caption[kDialogTextSize] = {};
      GetElementName(e.name, caption, sizeof caption);
      std::printf("caption %d %s\n", i, caption);
    }
  }
  for (int i = 0; i < WalkTriangles.count && i < kMaxWalkTriangles; ++i) {
    const WalkTriangle& t = WalkTriangles.t[size_t(i)];
    std::printf("triangle %d %d %d %d %d %d %d\n", i, t.x0, t.y0, t.x1, t.y1, t.x2, t.y2);
  }

  for (int i = 0; i <= SceneAreas.highest && i < kMaxAreas; ++i) {
    const SceneArea& a = SceneAreas.a[size_t(i)];
    std::printf("area %d %s %d %d\n", i, Text(a.name).c_str(), a.occurrence, a.triangleCount);
    for (int k = 0; k < a.triangleCount && k < kMaxAreaTriangles; ++k) {
      const AreaTriangle& t = a.t[size_t(k)];
      std::printf("areatriangle %d %d %d %d %d %d %d %d\n", i, k, t.x0, t.y0, t.x1, t.y1, t.x2, t.y2);
    }
  }
  for (int i = 0; i < SceneAreas.exitCount && i < kMaxAreas; ++i)
    std::printf("exit %d %d\n", i, SceneAreas.exits[size_t(i)]);

  for (int i = 0; i < Persons.count && i < kMaxPersons; ++i) {
    const Person& p = Persons.p[size_t(i)];
    std::printf("person %d %s %d\n", i, Text(p.name).c_str(), p.framesPerDirection);
    std::printf("personstate %d %d %u %g %d %d\n", i, p.shadow, p.shadowBufferBytes, double(p.ownScale),
                p.softwareScaled, p.horizon);
    for (int d = 0; d < kPersonDirections; ++d)
      for (int k = 0; k < p.framesPerDirection && k < kMaxPersonFrames; ++k) {
        const PersonFrame& f = p.frames[size_t(d)][size_t(k)];
        if (!f.picture) continue;
        // The frame's width and height from its header, when the file holds one.
        const int w = f.size >= 4 ? Le16(f.picture) : 0, h = f.size >= 4 ? Le16(f.picture + 2) : 0;
        std::printf("personframe %d %d %d %d %d %d %d %d\n", i, d, k, w, h, f.xAnchor, f.xAnchorMirrored,
                    f.yAnchor);
      }
  }
  for (int i = kFirstSceneFace; i < Faces.count && i < kMaxFaces; ++i)
    std::printf("face %d %s\n", i, Text(Faces.f[size_t(i)].name).c_str());
  for (int i = 0; i < DialogLines.count && i < kMaxDialogLines; ++i) {
    const DialogLine& l = DialogLines.l[size_t(i)];
    std::printf("line %d %s\n", l.id, Text(l.text).c_str());
  }
  for (int i = 0; i < AnswerGroups.count && i < kMaxAnswerGroups; ++i) {
    const AnswerGroup& g = AnswerGroups.g[size_t(i)];
    std::printf("group %d %d %d\n", g.baseId, g.count, g.firstIndex);
  }

  for (int i = 0; i < Animas.count && i < kMaxAnimas; ++i) {
    const Anima& a = Animas.a[size_t(i)];
    std::printf("anima %d %d %d\n", i, a.element, a.frameCount);
    for (int k = 0; k < a.frameCount && k < kMaxAnimaFrames; ++k)
      std::printf("animaframe %d %d %d %d\n", i, k, a.dx[size_t(k)], a.dy[size_t(k)]);
    for (int t = 0; t < kMaxTracks; ++t) {
      const int length = a.trackLength[size_t(t)];
      if (length <= 0) continue;
      std::printf("track %d %d", i, t);
      for (int v = 0; v < length && v < kMaxTrackValues; ++v) std::printf(" %d", a.tracks[size_t(t)][size_t(v)]);
      std::printf("\n");
    }
  }
  for (int i = Animas.count; i < Animas.count + Animas.shadowCount && i < kMaxAnimas; ++i) {
    const Anima& a = Animas.a[size_t(i)];
    std::printf("shadow %d %s %d\n", i, Text(a.name).c_str(), a.frameCount);
    for (int k = 0; k < a.frameCount && k < kMaxAnimaFrames; ++k)
      std::printf("shadowpoint %d %d %d %d\n", i, k, a.dx[size_t(k)], a.dy[size_t(k)]);
  }

  for (int i = 0; i < SceneSamples.count && i < kMaxSceneSampleCount; ++i)
    std::printf("sample %d %s\n", i, Text(SceneSamples.name[size_t(i)]).c_str());
  std::printf("footsteps %d %d\n", SceneSamples.step1, SceneSamples.step2);

  for (int i = 0; i < Insertions.count && i < kMaxInsertions; ++i) {
    const Insertion& n = Insertions.i[size_t(i)];
    std::printf("insertion %d %s %d\n", i, Text(n.name).c_str(), n.lineCount);
  }
  PrintInsertionLines(0, Insertions.lineTotal);
  if (!o.globalInsertion.empty() && Insertions.count >= 0 && Insertions.count < kMaxInsertions) {
    const Insertion& n = Insertions.i[size_t(Insertions.count)];
    std::printf("globalinsertion %d %s %d\n", Insertions.count, Text(n.name).c_str(), n.lineCount);
    PrintInsertionLines(n.firstLine, n.lineCount);
    std::printf("globaleffect %s\n", Text(Insertions.globalEffect).c_str());
  }

  for (int i = 0; i < Films.count && i < kMaxFilms; ++i) PrintFilm("film", i);
  if (!o.globalFilm.empty() && Films.count >= 0 && Films.count <= kMaxFilms) PrintFilm("globalfilm", Films.count);
}

// The archive layer gives up on a file the scene names but the archive lacks (the game would
// ask to retry); the loader then goes on without it. The tables are still shown, but the
// answer is a failure that names the file.
int LoadFailures(int code) {
  if (loadFailures.empty()) return code;
  std::string names;
  for (const IoFailure& f : loadFailures) names += (names.empty() ? "" : ", ") + f.name + " (" + IoCodeText(f.code) + ")";
  return Fail("the archive layer gave up on " + names + "; the game would have asked to retry");
}

int Dump(int argc, char** argv) {
  SceneOptions o;
  if (!ParseOptions(argc, argv, o) || !o.positional.empty() || !o.mode.empty()) return SceneUsage();
  if ((!o.globalInsertion.empty() || !o.globalFilm.empty()) && o.global.empty()) return SceneUsage();
  if (!LoadSceneFromArchives(o)) return kExitFailed;
  if (!o.globalInsertion.empty()) LoadGlobalInsertion(o.globalInsertion.c_str());
  if (!o.globalFilm.empty()) LoadFilm(o.globalFilm.c_str());
  PrintTables(o);
  if (std::fflush(stdout) != 0) return Fail("cannot write the tables");
  return LoadFailures(kExitOk);
}

bool ParseCoordinate(const std::string& s, int16_t& v) {
  const char* end = s.data() + s.size();
  auto r = std::from_chars(s.data(), end, v);
  return r.ec == std::errc() && r.ptr == end;
}

int Path(int argc, char** argv) {
  SceneOptions o;
  if (!ParseOptions(argc, argv, o) || o.positional.size() != 4 || !o.mode.empty()) return SceneUsage();
  int16_t c[4];
  for (size_t i = 0; i < 4; ++i)
    if (!ParseCoordinate(o.positional[i], c[i])) return SceneUsage();
  if (!LoadSceneFromArchives(o)) return kExitFailed;
  SetPathTickSource(&MonotonicTick);
  const bool found = FindPath(MakePathPoint(c[0], c[1]), MakePathPoint(c[2], c[3]));
  SetPathTickSource(nullptr);
  if (!found) {
    std::printf("none\n");
  } else {
    for (int i = 0; i < WalkPath.count && i <= kMaxPathPoints; ++i)
      std::printf("point %d %d\n", WalkPath.p[size_t(i)].x, WalkPath.p[size_t(i)].y);
  }
  if (std::fflush(stdout) != 0) return Fail("cannot write the route");
  return LoadFailures(kExitOk);
}

// The walk orders' planning over the loaded scene, without a hero: a route from the start
// over the floor, else from the floor point nearest to the start; round the objects in the
// mode given (1 as a click's walk, 0 as the script's WALKTO); the true start put back in front
// when the search began from the nearest point. An empty result is a refusal (mode 1, an end
// inside an obstacle); no route at all is the straight walk.
enum class PlannedWalk { Route, Straight, Refused };
PlannedWalk PlanWalk(PathPoint start, PathPoint target, int16_t mode) {
  WalkOrderStart = start;
  WalkOrderTarget = target;
  bool found = FindPath(start, target) && WalkPath.count > 0;
  bool startMoved = false;
  if (!found) {
    int16_t x = start.x, y = start.y;
    NearestWalkablePoint(start.x, start.y, &x, &y);
    startMoved = true;
    found = FindPath(MakePathPoint(x, y), target) && WalkPath.count > 0;
  }
  if (!found) return PlannedWalk::Straight;
  RouteAroundObjects(mode);
  if (WalkPath.count <= 0) return PlannedWalk::Refused;
  if (startMoved) {
    Detour.p[0] = start;
    Detour.count = 1;
    InsertDetour(-1);
  }
  return PlannedWalk::Route;
}

int Route(int argc, char** argv) {
  SceneOptions o;
  if (!ParseOptions(argc, argv, o) || o.positional.size() != 4) return SceneUsage();
  int16_t c[4];
  for (size_t i = 0; i < 4; ++i)
    if (!ParseCoordinate(o.positional[i], c[i])) return SceneUsage();
  int16_t mode = 1;
  if (!o.mode.empty() && (!ParseCoordinate(o.mode, mode) || (mode != 0 && mode != 1))) return SceneUsage();
  if (!LoadSceneFromArchives(o)) return kExitFailed;
  SetPathTickSource(&MonotonicTick);
  const PlannedWalk walk = PlanWalk(MakePathPoint(c[0], c[1]), MakePathPoint(c[2], c[3]), mode);
  SetPathTickSource(nullptr);
  if (walk == PlannedWalk::Straight) {
    std::printf("straight\n");
  } else if (walk == PlannedWalk::Refused) {
    std::printf("refused\n");
  } else {
    for (int i = 0; i < WalkPath.count && i <= kMaxPathPoints; ++i)
      std::printf("point %d %d\n", WalkPath.p[size_t(i)].x, WalkPath.p[size_t(i)].y);
  }
  if (std::fflush(stdout) != 0) return Fail("cannot write the route");
  return LoadFailures(kExitOk);
}

// ---- scene anima

// Options of one subcommand taken out of the command line before the scene's own are read:
// flags, and options with a value. What is left goes to ParseOptions.
struct OwnOptions {
  std::vector<std::string> flags, valued;
  std::vector<std::string> given;            // the flags given
  std::vector<std::pair<std::string, std::string>> values;
  bool Has(const std::string& f) const {
    for (const std::string& g : given)
      if (g == f) return true;
    return false;
  }
  const std::string* Value(const std::string& name) const {
    const std::string* v = nullptr;
    for (const auto& [n, value] : values)
      if (n == name) v = &value;
    return v;
  }
};
bool TakeOwnOptions(int argc, char** argv, OwnOptions& own, std::vector<char*>& rest) {
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    bool taken = false;
    for (const std::string& f : own.flags)
      if (a == f) {
        own.given.push_back(a);
        taken = true;
      }
    for (const std::string& v : own.valued)
      if (a == v) {
        if (i + 1 >= argc) return false;
        own.values.emplace_back(a, argv[++i]);
        taken = true;
      }
    if (!taken) rest.push_back(argv[i]);
  }
  return true;
}

bool ParseCount(const std::string* s, int16_t& v, int16_t least) {
  if (!s) return true;
  return ParseCoordinate(*s, v) && v >= least;
}

// The 640 x 480 view of the memory screen, opaque, as OUTDIR/NNNN.png.
bool WriteViewPng(const std::string& folder, int index, std::string& error) {
  RgbaImage image;
  image.width = 640;
  image.height = 480;
  image.rgba.assign(size_t(640) * 480 * 4, 0);
  const uint16_t* screen = DisplayState.ScreenPixels;
  const int32_t pitch = DisplayState.ScreenPitch, x0 = DisplayState.ViewX;
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 640; ++x) {
      uint8_t* px = &image.rgba[(size_t(y) * 640 + size_t(x)) * 4];
      const int32_t sx = x0 + x;
      Rgb565ToRgba(screen && sx >= 0 && sx < pitch ? screen[size_t(y) * size_t(pitch) + size_t(sx)] : 0, px);
      px[3] = 255;
    }
  std::vector<uint8_t> png;
  if (!EncodePng(image, png, error)) return false;
  char name[16];
  std::snprintf(name, sizeof name, "/%04d.png", index);
  return WriteHostFile(folder + name, png, error);
}

// What one step drew: the frame, or -1. A picture frame is drawn when the step shows a frame
// it did not show last and that frame is one of the animation's (its picture unpacks); a film
// frame when the film's frame counter moves.
int16_t FrameAboutToShow(Anima& a) {
  if (a.filmElement) return -1;
  if (a.frame == a.lastDrawn) return -1;
  const int16_t f = a.frame;
  if (f < 0 || f >= a.frameCount || a.element < 0 || a.element >= SceneElements.count) return -1;
  if (a.hiddenAtStart) return f;
  return AnimaFramePicture(a, f) ? f : int16_t(-1);
}

int AnimaRun(int argc, char** argv) {
  OwnOptions own;
  own.flags = {"--backward"};
  own.valued = {"--delay", "--track", "--steps", "--png"};
  std::vector<char*> rest;
  if (!TakeOwnOptions(argc, argv, own, rest)) return SceneUsage();
  SceneOptions o;
  if (!ParseOptions(int(rest.size()), rest.data(), o) || o.positional.size() != 2 || !o.mode.empty() ||
      !o.globalInsertion.empty() || !o.globalFilm.empty())
    return SceneUsage();
  int16_t kind = 0, delay = 1, track = 0, steps = kMaxAnimaSteps;
  if (!ParseCoordinate(o.positional[1], kind) || kind < 1 || kind > 6) return SceneUsage();
  if (!ParseCount(own.Value("--delay"), delay, 0) || !ParseCount(own.Value("--track"), track, 0) ||
      !ParseCount(own.Value("--steps"), steps, 0))
    return SceneUsage();
  const std::string* png = own.Value("--png");
  if (png) {
    std::error_code ec;
    std::filesystem::create_directories(*png, ec);
    if (ec) return Fail(*png + ": cannot make the folder (" + ec.message() + ")");
  }
  if (!LoadSceneFromArchives(o)) return kExitFailed;
  if (o.positional[0].size() >= kCommandTextSize) return Fail(o.positional[0] + ": animation name too long");
  const int16_t index = FindAnima(o.positional[0].c_str());
  if (index < 0 || index >= Animas.count || index >= kMaxAnimas) return Fail(o.positional[0] + ": no such animation in the scene");

  // A film element draws through the composition picture of the game's arena.
  static std::vector<uint8_t> arena(kGameArenaBytes, 0);
  GameArena.block = arena.data();
  GameArena.compositionPicture = arena.data() + kArenaCompositionOffset;
  GameArena.secondPicture = arena.data() + kArenaSecondPictureOffset;

  // The script's own ANIMA, from no macro: nothing waits for it.
  ResetAnimasForScene();
  MacroCommand cmd;
  cmd.opcode = FindMacroCommandShape("ANIMA")->number;
  std::memcpy(cmd.s1, o.positional[0].c_str(), o.positional[0].size());
  cmd.D = index;
  cmd.A = own.Has("--backward") ? 1 : 0;
  cmd.B = delay;
  cmd.C = kind;
  cmd.E = kind >= 3 ? track : int16_t(0);
  MacroHandlers[cmd.opcode](-1, cmd);
  Anima& a = Animas.a[size_t(index)];
  if (!a.running) return Fail(o.positional[0] + ": the animation did not start");

  std::string error;
  for (int16_t n = 0; n < steps && a.running; ++n) {
    // Its countdown run out: every step is one the frame step takes.
    GameClock.animaCountdowns[size_t(index)] = 0;
    const int16_t counter = AnimaFilm.frameCounter;
    const bool film = a.filmElement && AnimaFilm.anima == index;
    int16_t frame = FrameAboutToShow(a);
    // On a track, the position of the frame the step shows; in a film, the frame counter
    // after the step's chunk.
    int16_t position = a.runKind == 3 || a.runKind == 4 ? a.position : int16_t(-1);
    StepAnimasAndFilms();
    if (film && (AnimaFilm.frameCounter != counter || AnimaFilm.anima != index)) frame = counter;
    if (film) position = AnimaFilm.frameCounter;
    int16_t x = 0, y = 0;
    const int16_t object = FindSprite(a.objectId);
    if (object >= 0) {
      x = ScreenObjectList.Objects[size_t(object)].X;
      y = ScreenObjectList.Objects[size_t(object)].Y;
    }
    std::printf("step %d %d %d %d %d\n", n, frame, position, x, y);
    if (png) {
      RedrawAllSprites(0);
      if (!WriteViewPng(*png, n, error)) return Fail(error);
    }
    if (!a.running) std::printf("end %d\n", n);
  }
  if (std::fflush(stdout) != 0) return Fail("cannot write the steps");
  return LoadFailures(kExitOk);
}

// ---- scene film

// The film is played by the film player program on the test backend, whose time line moves
// only as the player waits: the same frames and effects on every run, at no real time.
int FilmRun(int argc, char** argv) {
  OwnOptions own;
  own.flags = {"--window", "--global-film"};
  own.valued = {"--png"};
  std::vector<char*> rest;
  if (!TakeOwnOptions(argc, argv, own, rest)) return SceneUsage();
  SceneOptions o;
  if (!ParseOptions(int(rest.size()), rest.data(), o) || o.positional.size() != 4 || !o.mode.empty() ||
      !o.globalInsertion.empty() || !o.globalFilm.empty())
    return SceneUsage();
  int16_t x = 0, y = 0, mode = 0;
  if (!ParseCoordinate(o.positional[1], x) || !ParseCoordinate(o.positional[2], y) ||
      !ParseCoordinate(o.positional[3], mode))
    return SceneUsage();
  const bool global = own.Has("--global-film");
  // The global film is one of the global archive's; a window film is what RUNGLOBALFILMP plays.
  if (global && (o.global.empty() || !own.Has("--window"))) return SceneUsage();
  if (o.name.size() >= kPakNameSize) return Fail(o.name + ": scene name too long");
  if (o.positional[0].size() >= kCommandTextSize) return Fail(o.positional[0] + ": film name too long");
  std::vector<std::string> args = {"--scene", o.archive, o.name};
  args.insert(args.end(), o.positional.begin(), o.positional.end());
  if (own.Has("--window")) args.push_back("--window");
  if (global) args.push_back("--global-film");
  if (!o.global.empty()) args.insert(args.end(), {"--global", o.global});
  if (!o.resource.empty()) args.insert(args.end(), {"--resource", o.resource});
  if (const std::string* png = own.Value("--png")) args.insert(args.end(), {"--png", *png});
  return RunFilmProgram(args);
}

int Make(int argc, char** argv) {
  if (argc != 1) return SceneUsage();
  const std::string folder = argv[0];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Fail(folder + ": cannot make the folder (" + ec.message() + ")");
  if (!datakit::WriteFixtureScene(folder)) return Fail(folder + ": cannot write the fixture archives");
  return kExitOk;
}

}  // namespace

int SceneCommand(int argc, char** argv) {
  if (argc < 2) return SceneUsage();
  const std::string what = argv[1];
  if (what == "dump") return Dump(argc - 2, argv + 2);
  if (what == "path") return Path(argc - 2, argv + 2);
  if (what == "route") return Route(argc - 2, argv + 2);
  if (what == "make") return Make(argc - 2, argv + 2);
  if (what == "anima") return AnimaRun(argc - 2, argv + 2);
  if (what == "film") return FilmRun(argc - 2, argv + 2);
  return SceneUsage();
}

}  // namespace vqtool
