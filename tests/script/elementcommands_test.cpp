// The commands of the scene's elements and areas, each compiled from a one-command script
// over a small scene of real screen objects: showing, hiding and clipping, SETPOSITIONE's
// film-element and text rules, the moves with and without drawing, EOVERE's re-ordering
// and its end when the list refuses a move, the areas' switches (an unresolved area acting
// on the area of its number), the floor and obstacle questions, and SETPOSITIONEMIX's
// blended copy in the shown element's own block.
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "datakit/picture_writer.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "scene/dispatch.h"
#include "scene/floor_fixture.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "script/compile_scene.h"
#include "script/executor_fixture.h"

using namespace macro_fixture;

namespace {

// Elements Lamp 0, Door 1, FLXRAIN 2 (a film element), Box 3, each a 4 x 4 picture of its
// own colour at (10 + 100 i, 50), depths 10, 20, 30, 40; an object above them all (as the
// pointer is), since the list never moves an object into its last place.
// Areas Door/1 0, Door/2 1, Exit/1 2. Variables SCRATCH 0, X 1, Y 2, R 3.
constexpr int16_t kX = 1, kY = 2, kR = 3;
constexpr int16_t kLamp = 0, kDoor = 1, kFilm = 2, kBox = 3;
constexpr uint16_t kBackground = 0x0101;

class ElementCommandTest : public MacroTest {
 protected:
  static constexpr int kW = 1024, kH = 480;
  std::vector<uint16_t> screen = std::vector<uint16_t>(size_t(kW) * kH, 0);
  std::vector<uint8_t> background = datakit::WritePicture16(
      kW, kH, std::vector<uint16_t>(size_t(kW) * kH, kBackground));
  std::vector<std::vector<uint8_t>> pictures;
  uint16_t top = 0;

  static uint16_t Colour(int16_t i) { return uint16_t(0xF000 + 0x0111 * (i + 1)); }

  void SetUp() override {
    MacroTest::SetUp();
    DisplayState.ScreenPixels = screen.data();
    DisplayState.ScreenPitch = kW;
    Renew(ScreenObjectList);
    ScreenObjectList.ScreenBackground = background.data();
    ScreenObjectList.CompositionBackground = background.data();
    Renew(SceneElements);
    Renew(SceneAreas);
    Renew(WalkTriangles);
    Renew(SubtitleState);
    Renew(VerbState);
    SceneNumber = 1;
    compile_scene::FillScene({
        .persons = {},
        .elements = {"Lamp", "Door", "FLXRAIN", "Box"},
        .animas = {},
        .shadows = {},
        .faces = {},
        .lines = {},
        .groups = {},
        .samples = {},
        .areas = {{"Door", 1}, {"Door", 2}, {"Exit", 1}},
        .insertion = "",
        .variables = {"SCRATCH", "X", "Y", "R"},
    });
    for (int16_t i = 0; i < SceneElements.count; ++i) {
      pictures.push_back(datakit::WritePicture16(4, 4, std::vector<uint16_t>(16, Colour(i))));
      SceneElement& e = SceneElements.e[size_t(i)];
      e.kind = 16;
      e.picture = pictures.back().data();
      e.pictureBytes = uint32_t(pictures.back().size());
      e.x = int16_t(10 + 100 * i);
      e.y = 50;
      e.objectId = AddSprite(e.picture, int16_t(10 * (i + 1)), kKeepScale, 0, 0, kW, kH, 0);
      MoveSprite(e.objectId, e.x, e.y, e.picture, kKeepScale);
    }
    SceneElements.e[kFilm].filmElement = 1;
    top = AddSprite(pictures[0].data(), kPointerDepth, kKeepScale, 0, 0, kW, kH, 0);
  }
  void TearDown() override {
    for (SceneElement& e : SceneElements.e) std::free(e.blendedPicture);
    Renew(SceneElements);
    Renew(SceneAreas);
    Renew(WalkTriangles);
    Renew(SubtitleState);
    Renew(VerbState);
    Renew(ScreenObjectList);
    SceneNumber = 0;
    MacroTest::TearDown();
  }

  static void Compile(const std::string& line) { CompileScriptAndStart("[M] " + line, "M"); }
  // Runs the one command; at its next pass the macro ends, since none of them waits.
  static void RunOne(const std::string& line) {
    Compile(line);
    Frames(2);
    EXPECT_FALSE(Active(0)) << line;
  }
  static const ScreenObject& Object(uint16_t id) {
    const int16_t i = FindSprite(id);
    EXPECT_GE(i, 0) << id;
    return ScreenObjectList.Objects[size_t(std::max<int16_t>(i, 0))];
  }
  static const ScreenObject& ObjectOf(int16_t element) {
    return Object(SceneElements.e[size_t(element)].objectId);
  }
  static int16_t Place(int16_t element) {
    return FindSprite(SceneElements.e[size_t(element)].objectId);
  }
  // The composed pixel at (x, y) of a 16-bit picture block.
  static uint16_t PixelOf(const void* picture, int x, int y) {
    const auto* p = static_cast<const uint16_t*>(picture);
    return p[2 + y * p[0] + x];
  }
};

// ---------------------------------------------------------------- show, hide, clip

TEST_F(ElementCommandTest, HideShowAndClipWindowReachTheElementsObject) {
  RunOne("HIDEE Door");
  EXPECT_EQ(ObjectOf(kDoor).Shown, 0);
  EXPECT_EQ(ObjectOf(kLamp).Shown, 1);
  EXPECT_EQ(screen[size_t(50 * kW + 110)], kBackground) << "the hidden door is erased";
  RunOne("SHOWE Door");
  EXPECT_EQ(ObjectOf(kDoor).Shown, 1);
  EXPECT_EQ(screen[size_t(50 * kW + 110)], Colour(kDoor));

  RunOne("CHWINDOW Box 5 6 300 400");
  const ScreenObject& box = ObjectOf(kBox);
  EXPECT_EQ(box.ClipX0, 5);
  EXPECT_EQ(box.ClipY0, 6);
  EXPECT_EQ(box.ClipX1, 300);
  EXPECT_EQ(box.ClipY1, 400);
  EXPECT_EQ(ObjectOf(kLamp).ClipX0, 0);

  // Names the scene does not have change nothing.
  RunOne("HIDEE Nobody");
  RunOne("CHWINDOW Nobody 1 2 3 4");
  for (int16_t i = 0; i < SceneElements.count; ++i) {
    EXPECT_EQ(ObjectOf(i).Shown, 1) << i;
    EXPECT_EQ(ObjectOf(i).ClipX0, i == kBox ? 5 : 0) << i;
  }
}

// ---------------------------------------------------------------- SETPOSITIONE

TEST_F(ElementCommandTest, SetPositionETable) {
  struct Row {
    const char* line;
    int16_t element;
    int16_t scene;
    uint8_t textShown;
    int16_t x, y;                 // the element's place afterwards
    bool objectMoves;             // its object is drawn there
    bool textCleared;
  } rows[] = {
      {"SETPOSITIONE Lamp 50 60", kLamp, 1, 0, 50, 60, true, false},
      {"SETPOSITIONE Lamp *X *Y", kLamp, 1, 0, 111, 222, true, false},  // read at run time
      {"SETPOSITIONE FLXRAIN 50 60", kFilm, 1, 0, 50, 60, false, false},
      {"SETPOSITIONE FLXRAIN 0 500", kFilm, 1, 0, 0, 500, true, false},
      {"SETPOSITIONE FLXRAIN 0 501", kFilm, 1, 0, 0, 501, false, false},
      {"SETPOSITIONE Box 0 500", kBox, 1, 0, 0, 500, true, false},
      {"SETPOSITIONE Lamp 160 120", kLamp, 38, 1, 160, 120, true, true},
      {"SETPOSITIONE Lamp 160 120", kLamp, 37, 1, 160, 120, true, false},
      {"SETPOSITIONE Lamp 160 121", kLamp, 38, 1, 160, 121, true, false},
      {"SETPOSITIONE Lamp 161 120", kLamp, 38, 1, 161, 120, true, false},
      {"SETPOSITIONE FLXRAIN 160 120", kFilm, 38, 1, 160, 120, false, true},
      {"SETPOSITIONE Lamp 160 120", kLamp, 38, 0, 160, 120, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    SceneElement& e = SceneElements.e[size_t(r.element)];
    const int16_t oldX = int16_t(10 + 100 * r.element);
    e.x = oldX;
    e.y = 50;
    MoveSprite(e.objectId, e.x, e.y, e.picture, kKeepScale);
    SceneNumber = r.scene;
    SubtitleState.textShown = r.textShown;
    Compile(r.line);
    Var(kX) = 111;
    Var(kY) = 222;
    Frame();
    EXPECT_EQ(e.x, r.x);
    EXPECT_EQ(e.y, r.y);
    const ScreenObject& o = ObjectOf(r.element);
    EXPECT_EQ(o.X, r.objectMoves ? r.x : oldX);
    EXPECT_EQ(o.Y, r.objectMoves ? r.y : 50);
    EXPECT_EQ(o.Image, e.picture) << "the picture it shows is kept";
    EXPECT_EQ(SubtitleState.textShown, r.textCleared ? 0 : r.textShown);
  }
  // An element the compiler did not find changes nothing.
  RunOne("SETPOSITIONE Nobody 5 5");
  for (int16_t i = 0; i < SceneElements.count; ++i) EXPECT_NE(SceneElements.e[size_t(i)].x, 5);
}

// ---------------------------------------------------------------- the moves

TEST_F(ElementCommandTest, MovesWithAndWithoutDrawing) {
  struct Row {
    const char* line;
    int16_t element;
    int16_t x, y;      // the element's place afterwards
    int16_t ox, oy;    // its object's place afterwards
    bool drawn;        // the screen changed
  } rows[] = {
      {"MOVEE Lamp 5 -3", kLamp, 15, 47, 15, 47, true},
      {"MOVEE FLXRAIN 5 -3", kFilm, 215, 47, 210, 50, false},
      {"MOVEEP Lamp 5 -3", kLamp, 15, 47, 10, 50, false},
      {"MOVEEP Nobody 5 -3", kLamp, 10, 50, 10, 50, false},
      {"SETPOSITIONEV Nobody 70 80", kBox, 310, 50, 310, 50, false},
      {"SETPOSITIONEV Box 70 80", kBox, 70, 80, 70, 80, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    SceneElement& e = SceneElements.e[size_t(r.element)];
    e.x = int16_t(10 + 100 * r.element);
    e.y = 50;
    MoveSprite(e.objectId, e.x, e.y, e.picture, kKeepScale);
    const std::vector<uint16_t> before = screen;
    RunOne(r.line);
    EXPECT_EQ(e.x, r.x);
    EXPECT_EQ(e.y, r.y);
    EXPECT_EQ(ObjectOf(r.element).X, r.ox);
    EXPECT_EQ(ObjectOf(r.element).Y, r.oy);
    EXPECT_EQ(screen != before, r.drawn);
    EXPECT_EQ(ObjectOf(r.element).Image, e.picture);
  }
  // SETPOSITIONEV's place is where the next redraw of the object puts it.
  RedrawSprite(Place(kBox));
  EXPECT_EQ(screen[size_t(80 * kW + 70)], Colour(kBox));
}

// ---------------------------------------------------------------- EOVERE

TEST_F(ElementCommandTest, ElementOverElementMovesUpJustAboveTheOther) {
  RunOne("EOVERE Lamp Box");
  EXPECT_EQ(Place(kLamp), Place(kBox) + 1);
  EXPECT_EQ(Place(kDoor), 0);
  EXPECT_EQ(Place(kFilm), 1);
  EXPECT_EQ(Place(kBox), 2);
  EXPECT_EQ(ScreenObjectList.Objects[size_t(Place(kLamp))].Depth, 40) << "depths stay in place";

  // Already above: nothing moves.
  RunOne("EOVERE Lamp Door");
  EXPECT_EQ(Place(kDoor), 0);
  EXPECT_EQ(Place(kLamp), 3);
  // Names that did not resolve, or itself.
  RunOne("EOVERE Nobody Box");
  RunOne("EOVERE Door Nobody");
  RunOne("EOVERE Door Door");
  EXPECT_EQ(Place(kDoor), 0);
  EXPECT_EQ(Place(kLamp), 3);
}

TEST_F(ElementCommandTest, ElementOverElementEndsWhenTheListRefusesTheMove) {
  // With the top object gone the box is last, where nothing can pass it: the door moves
  // as far as it can and the command ends.
  DeleteSprite(top);
  RunOne("EOVERE Door Box");
  EXPECT_EQ(Place(kDoor), 2);
  EXPECT_EQ(Place(kBox), 3);
  // A target whose object is not in the list moves nothing.
  DeleteSprite(SceneElements.e[kLamp].objectId);
  RunOne("EOVERE Door Lamp");
  EXPECT_EQ(Place(kDoor), 1);
}

// ---------------------------------------------------------------- areas

TEST_F(ElementCommandTest, AreaSwitchesTable) {
  struct Row {
    const char* line;
    int16_t area;  // the one area changed, -1 none
    uint8_t pointable, enabled, hoverIgnored;
  } rows[] = {
      {"SETAREA Door 1 0", 0, 0, 1, 0},
      {"SETAREA Door 2 0", 1, 0, 1, 0},
      {"SETAREA Exit 1 7", 2, 1, 1, 0},
      // An area that did not resolve acts on the area of that number, within the table.
      {"SETAREA Nosuch 2 0", 2, 0, 1, 0},
      {"SETAREA Exit 2 0", 2, 0, 1, 0},
      {"SETAREA Nosuch 0 0", 0, 0, 1, 0},
      {"SETAREA Nosuch 3 0", -1, 1, 1, 0},
      {"SETAREA Nosuch -1 0", -1, 1, 1, 0},
      {"SETAREA Nosuch 200 0", -1, 1, 1, 0},
      {"SETSPECAREA Exit 1 0", 2, 1, 0, 0},
      {"SETSPECAREA Nosuch 1 0", 1, 1, 0, 0},
      {"SETSPECAREA Nosuch 9 0", -1, 1, 1, 0},
      {"IGNOREAREA Door 2", 1, 1, 1, 1},
      {"IGNOREAREA Nosuch 0", 0, 1, 1, 1},
      {"IGNOREAREA Nosuch 5", -1, 1, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    for (SceneArea& a : SceneAreas.a) a.pointable = a.enabled = 1, a.hoverIgnored = 0;
    RunOne(r.line);
    for (int16_t i = 0; i < int16_t(SceneAreas.a.size()); ++i) {
      const SceneArea& a = SceneAreas.a[size_t(i)];
      const bool changed = i == r.area;
      EXPECT_EQ(a.pointable, changed ? r.pointable : 1) << i;
      EXPECT_EQ(a.enabled, changed ? r.enabled : 1) << i;
      EXPECT_EQ(a.hoverIgnored, changed ? r.hoverIgnored : 0) << i;
    }
  }
  // Switched back on.
  RunOne("SETAREA Door 1 0");
  RunOne("SETAREA Door 1 1");
  EXPECT_EQ(SceneAreas.a[0].pointable, 1);
}

TEST_F(ElementCommandTest, AnAreaOffForPointingStillAnswersTheOtherVerbs) {
  SceneArea& door = SceneAreas.a[0];
  door.triangleCount = 1;
  door.t[0] = {0, 0, 50, 100, 100, 0};
  const auto hit = [] { return PointInArea(0, 50, 40); };
  VerbState.verb = kVerbPointing;
  ASSERT_TRUE(hit());
  RunOne("SETAREA Door 1 0");
  EXPECT_FALSE(hit()) << "pointing at it does nothing";
  VerbState.verb = kVerbLook;
  EXPECT_TRUE(hit()) << "another verb still reaches it";
  RunOne("SETSPECAREA Door 1 0");
  EXPECT_FALSE(hit()) << "a disabled area answers no verb";
  RunOne("SETSPECAREA Door 1 1");
  RunOne("SETAREA Door 1 1");
  VerbState.verb = kVerbPointing;
  EXPECT_TRUE(hit());
}

// ---------------------------------------------------------------- floor and obstacles

TEST_F(ElementCommandTest, PointQuestionsTable) {
  // The floor (0,300)-(640,460); a plain outline 4 and an obstacle 5 standing on it.
  SetWideFloor();
  const int16_t plain = AddOutline(400, 320, {{{0, 0}, {60, 0}, {60, 40}, {0, 40}}}, false);
  const int16_t block = AddSquare(200, 340);
  ASSERT_EQ(plain, 4);
  ASSERT_EQ(block, 5);
  struct Row {
    int16_t x, y;
    int16_t obstacle, floor;
  } rows[] = {
      {220, 360, 5, 1},   // inside the obstacle
      {100, 350, -1, 1},  // open floor
      {420, 340, -1, 1},  // inside an outline that is no obstacle
      {100, 200, -1, 0},  // above the floor
      {700, 400, -1, 0},  // right of it
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y);
    Var(kR) = 77;
    Compile("POINTINSECAREA X Y R");
    Var(kX) = r.x;  // read when the command runs
    Var(kY) = r.y;
    Frame();
    EXPECT_EQ(Var(kR), r.obstacle);
    Var(kR) = 77;
    RunOne("POINTINWALKAREA X Y R");
    EXPECT_EQ(Var(kR), r.floor);
  }
}

// ---------------------------------------------------------------- SETPOSITIONEMIX

TEST_F(ElementCommandTest, SetPositionEMixShowsABlendedCopyInTheShownElementsOwnBlock) {
  struct Row {
    const char* line;
    uint16_t pixel;  // the copy's pixels over the plain background
  } rows[] = {
      {"SETPOSITIONEMIX Lamp 32 500 200 Box", Colour(kLamp)},
      {"SETPOSITIONEMIX Lamp 40 500 200 Box", Colour(kLamp)},  // held at the full level
      {"SETPOSITIONEMIX Lamp 0 500 200 Box", kBackground},
      {"SETPOSITIONEMIX Lamp -5 500 200 Box", kBackground},
      {"SETPOSITIONEMIX Lamp 16 *X *Y Box", 0},  // between the two
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    Compile(r.line);
    Var(kX) = 500;
    Var(kY) = 200;
    Frame();
    const SceneElement& lamp = SceneElements.e[kLamp];
    const SceneElement& box = SceneElements.e[kBox];
    EXPECT_EQ(lamp.x, 500);
    EXPECT_EQ(lamp.y, 200);
    EXPECT_EQ(ObjectOf(kLamp).X, 10) << "the source's object stays";
    ASSERT_NE(box.blendedPicture, nullptr);
    EXPECT_EQ(box.blendedPictureBytes, pictures[kLamp].size());
    EXPECT_EQ(ObjectOf(kBox).Image, box.blendedPicture);
    EXPECT_EQ(ObjectOf(kBox).X, 500);
    EXPECT_EQ(ObjectOf(kBox).Y, 200);
    EXPECT_EQ(box.x, 310) << "the shown element keeps its own place";
    const uint16_t p = PixelOf(box.blendedPicture, 3, 3);
    if (r.pixel != 0) {
      EXPECT_EQ(p, r.pixel);
    } else {
      EXPECT_NE(p, Colour(kLamp));
      EXPECT_NE(p, kBackground);
    }
    EXPECT_EQ(screen[size_t(203 * kW + 503)], p);
    EXPECT_EQ(PixelOf(lamp.picture, 0, 0), Colour(kLamp)) << "the source is not blended in place";
  }
}

TEST_F(ElementCommandTest, EachShownElementKeepsItsOwnBlendedCopyUntilTheSceneChanges) {
  RunOne("SETPOSITIONEMIX Lamp 0 500 200 Box");
  RunOne("SETPOSITIONEMIX Lamp 32 600 200 Door");
  const SceneElement& box = SceneElements.e[kBox];
  const SceneElement& door = SceneElements.e[kDoor];
  ASSERT_NE(box.blendedPicture, nullptr);
  ASSERT_NE(door.blendedPicture, nullptr);
  EXPECT_NE(box.blendedPicture, door.blendedPicture);
  EXPECT_EQ(PixelOf(ObjectOf(kBox).Image, 0, 0), kBackground) << "the first copy is untouched";
  EXPECT_EQ(PixelOf(ObjectOf(kDoor).Image, 0, 0), Colour(kLamp));

  // The box blends its own copy again: the new block is made before the old one goes.
  RunOne("SETPOSITIONEMIX Box 32 700 300 Box");
  EXPECT_EQ(ObjectOf(kBox).Image, box.blendedPicture);
  EXPECT_EQ(PixelOf(box.blendedPicture, 0, 0), kBackground);
  EXPECT_EQ(ObjectOf(kBox).X, 700);

  // A shown element the compiler did not find: only the place changes.
  const uint8_t* copy = box.blendedPicture;
  RunOne("SETPOSITIONEMIX Lamp 32 5 6 Nobody");
  EXPECT_EQ(SceneElements.e[kLamp].x, 5);
  EXPECT_EQ(box.blendedPicture, copy);
  // An 8-bit picture is not blended either.
  ScreenObjectList.Objects[size_t(Place(kLamp))].Kind = kKindPicture8;
  RunOne("SETPOSITIONEMIX Lamp 32 7 8 Box");
  EXPECT_EQ(SceneElements.e[kLamp].x, 7);
  EXPECT_EQ(box.blendedPicture, copy);

  // The scene's element pictures go at the scene change, the copies with them (the leak
  // checker sees any left).
  for (SceneElement& e : SceneElements.e) e.picture = nullptr;
  FreeSceneElementPictures();
  EXPECT_EQ(box.blendedPicture, nullptr);
  EXPECT_EQ(door.blendedPicture, nullptr);
  EXPECT_EQ(box.blendedPictureBytes, 0u);
}

}  // namespace
