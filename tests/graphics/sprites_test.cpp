// The screen-object renderer on an in-memory back buffer. The screen starts filled with a
// mark that no picture uses, so a map of it shows exactly which areas a call composed:
//   '.'  untouched screen          'b'  ScreenBackground         'c'  CompositionBackground
//   '0'  pixel value 0             'x'  capture picture / poison 'A'..'Z'  picture colours
//   '1'..'9'  Picture8 palette colours                           '?'  anything else
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "datakit/picture_writer.h"
#include "graphics/display.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"

namespace {

// The screen is as wide as its pitch, so pixel (x, y) sits at index y * kW + x in screen_.
constexpr int kW = 1024, kH = 480;
constexpr uint16_t kUntouched = 0xEEEE;

// Letters step by 16 and digits by 1: 'A' is 0xA000, 'B' is 0xA010, 'Z' is 0xA190, and '3' is
// 0xD003. The ranges stay apart, so a pixel value leads back to one character. '0' and '_' share
// the value 0, because a transparent pixel is simply a zero pixel.
constexpr uint16_t Colour(char c) {
  if (c == '.') return kUntouched;
  if (c == 'b') return 0x0B0B;
  if (c == 'c') return 0x0C0C;
  if (c == 'x') return 0x7777;
  if (c == '0' || c == '_') return 0;
  if (c >= 'A' && c <= 'Z') return uint16_t(0xA000 | ((c - 'A') << 4));
  if (c >= '1' && c <= '9') return uint16_t(0xD000 | (c - '0'));
  // This value is not among those CharOf searches for, so a mistyped character in a picture shows
  // up as '?' in the map.
  return 0x1234;
}
// Inverts Colour by trying the candidate characters in turn. '_' is left out of the candidates, so
// 0 reads back as '0'. A mixed colour, such as one the softener makes, matches nothing and becomes
// '?'.
char CharOf(uint16_t v) {
  for (char c : std::string(".bcx0ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789"))
    if (Colour(c) == v) return c;
  return '?';
}

// Ends each row with a newline, as MapOf does, so an expected picture and a map compare as plain
// strings and a failure prints both as pictures.
std::string Lines(std::initializer_list<const char*> rows) {
  std::string out;
  for (const char* r : rows) out += std::string(r) + "\n";
  return out;
}
// Turns a w by h rectangle of pixels into text, one line per row. The pitch counts pixels, not
// bytes. Nothing is checked against the buffer's size: the caller must keep y + h inside it, and x
// + w beyond the pitch would read into the next row.
std::string MapOf(const uint16_t* buf, int pitch, int x, int y, int w, int h) {
  std::string out;
  for (int j = 0; j < h; ++j) {
    for (int k = 0; k < w; ++k) out += CharOf(buf[size_t(y + j) * size_t(pitch) + size_t(x + k)]);
    out += "\n";
  }
  return out;
}

// A Picture16 from rows of colour characters; '_' is transparent.
std::vector<uint8_t> Pic16(std::initializer_list<const char*> rows) {
  std::vector<uint16_t> px;
  uint16_t w = 0, h = 0;
  for (const char* r : rows) {
    const std::string s = r;
    // The width is taken from the last row, so rows of unequal length would give a pixel count
    // that does not match w * h.
    w = uint16_t(s.size());
    ++h;
    for (char c : s) px.push_back(Colour(c));
  }
  return datakit::WritePicture16(w, h, px);
}
// The widening to size_t comes before the multiplication; two uint16_t values would otherwise be
// multiplied as int, which large sizes can overflow.
std::vector<uint8_t> Solid16(uint16_t w, uint16_t h, char c) {
  return datakit::WritePicture16(w, h, std::vector<uint16_t>(size_t(w) * h, Colour(c)));
}
// A Picture8 from rows of digits; digit d is pixel byte 2d, coloured Colour(d); '_' is byte
// 0, whose colour is 0 (transparent).
std::vector<uint8_t> Pic8(std::initializer_list<const char*> rows) {
  // The palette starts as zeros, and entry 0 is never set below, which is what makes byte 0 come
  // out transparent.
  datakit::Palette128 palette{};
  for (char d = '1'; d <= '9'; ++d) palette[size_t(d - '0')] = Colour(d);
  std::vector<uint8_t> px;
  uint16_t w = 0, h = 0;
  for (const char* r : rows) {
    const std::string s = r;
    w = uint16_t(s.size());
    ++h;
    // The pixel byte is twice the palette index: '3' becomes byte 6, which selects entry 3.
    for (char c : s) px.push_back(c == '_' ? 0 : uint8_t(2 * (c - '0')));
  }
  return datakit::WritePicture8(w, h, palette, px);
}
// Sets the one palette entry it needs: for '5', entry 5 gets the colour and the pixels are byte
// 10. The digit must be '1'..'9' to give a visible colour.
std::vector<uint8_t> Solid8(uint16_t w, uint16_t h, char d) {
  datakit::Palette128 palette{};
  palette[size_t(d - '0')] = Colour(d);
  return datakit::WritePicture8(w, h, palette, std::vector<uint8_t>(size_t(w) * h, uint8_t(2 * (d - '0'))));
}

// Built once and kept for the whole run. It is returned by reference because SetUp stores its data
// pointer in the global list, and a copy would leave that pointer dangling.
const std::vector<uint8_t>& FullBackground() {
  static const std::vector<uint8_t> bg = Solid16(kW, kH, 'b');
  return bg;
}

// The renderer works on global state, so SetUp puts the display, the list and the result lists
// into a known condition before each test. Tests place objects with the helpers, often wipe the
// pixels with ClearScreen, make the call under test, and then read the screen back as a map. The
// fixture owns the screen and the pictures that the global state points at.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_.assign(size_t(kW) * kH, kUntouched);
    // The display holds a raw pointer into screen_, so the vector must not be resized during a
    // test. ClearScreen therefore refills it in place.
    DisplayState.ScreenPixels = screen_.data();
    DisplayState.ScreenPitch = kW;
    DisplayState.Is555 = 0;
    ScreenObjectListData& l = ScreenObjectList;
    l.Objects.fill(ScreenObject{});
    l.Count = 0;
    l.Current = -1;
    // Both backgrounds start as the same 'b' picture. A test that must tell them apart replaces
    // one of them, and the next SetUp undoes that.
    l.ScreenBackground = FullBackground().data();
    l.CompositionBackground = FullBackground().data();
    l.CapturePicture = nullptr;
    l.CaptureSwitch = 0;
    l.PointerOverCapture = 0;
    // With this on, a move draws at once, so Place already leaves pixels on the screen.
    l.RedrawOnMove = 1;
    l.ScreenReady = 1;
    l.SoftenSpriteEdges = 0;  // exact maps; the softening tests turn it on
    // These lists are results of earlier calls; emptying them keeps one test from reading what
    // another left behind.
    l.CoveringIds.Count = 0;
    l.PointerHitList.Count = 0;
    l.SavedY.fill(SavedSpriteY{});
  }
  // screen_ is destroyed with the fixture while DisplayState lives on, so the pointer is dropped
  // here.
  void TearDown() override {
    DisplayState.ScreenPixels = nullptr;
    DisplayState.ScreenPitch = 0;
  }

  // Takes ownership of a picture and returns a raw pointer that stays good until the test ends.
  // Later calls do not disturb it, because appending to a deque leaves its existing elements where
  // they are.
  const void* Keep(std::vector<uint8_t> picture) {
    pictures_.push_back(std::move(picture));
    return pictures_.back().data();
  }
  // A kind-16 object (or kind 8 with a scale) placed and shown.
  uint16_t Add(const void* pic, int16_t depth, float scale = kKeepScale) {
    return AddSprite(pic, depth, scale, 0, 0, kW, kH, 0);
  }
  // AddSprite leaves the object hidden and without a size; the move that follows gives it a
  // position, marks it shown and draws it. The same scale goes to both calls, since it picks the
  // kind on adding and the size on moving.
  uint16_t Place(const void* pic, int16_t depth, int16_t x, int16_t y, float scale = kKeepScale) {
    const uint16_t id = Add(pic, depth, scale);
    MoveSprite(id, x, y, pic, scale);
    return id;
  }
  // Wipes the pixels but leaves the list alone, so a map taken after the next call shows the areas
  // of that call and nothing older.
  void ClearScreen() { std::fill(screen_.begin(), screen_.end(), kUntouched); }
  std::string Map(int x, int y, int w, int h) const { return MapOf(screen_.data(), kW, x, y, w, h); }
  size_t Count(char c) const { return size_t(std::count(screen_.begin(), screen_.end(), Colour(c))); }
  // The result refers to a list slot, not to an object: adding or deleting objects can put a
  // different one there. Read the fields before the list changes, or fetch the record again.
  const ScreenObject& Record(uint16_t id) const {
    const int16_t i = FindSprite(id);
    EXPECT_GE(i, 0) << "object " << id << " is not in the list";
    // EXPECT_GE does not end the test, so an index of -1 is raised to 0 here to avoid reading in
    // front of the array.
    return ScreenObjectList.Objects[size_t(std::max<int16_t>(i, 0))];
  }
  std::vector<uint16_t> ListIds() const {
    std::vector<uint16_t> ids;
    for (int i = 0; i < ScreenObjectList.Count; ++i) ids.push_back(ScreenObjectList.Objects[size_t(i)].Id);
    return ids;
  }

  std::vector<uint16_t> screen_;
  // Must stay a container that does not move its elements on push_back, or the pointers given out
  // by Keep would lose that guarantee.
  std::deque<std::vector<uint8_t>> pictures_;
};

// ---------------------------------------------------------------- the list

TEST_F(RendererTest, InsertionOrderByDepthTable) {
  struct Case {
    std::vector<int16_t> depths;  // in the order added
    std::vector<int> order;       // list order, as positions in `depths`
  };
  // In the third case the depths 10, 5, 10, 20 sort to 5, 10, 10, 20. The second 10 (position 2)
  // goes in front of the first (position 0), which gives 1, 2, 0, 3.
  const Case cases[] = {
      {{1, 2, 3}, {0, 1, 2}},
      {{3, 2, 1}, {2, 1, 0}},
      {{10, 5, 10, 20}, {1, 2, 0, 3}},
      {{7, 7, 7}, {2, 1, 0}},
  };
  const void* pic = Keep(Solid16(2, 2, 'A'));
  for (const Case& c : cases) {
    // Dropping the count to 0 empties the list without drawing anything, so each case starts from
    // no objects.
    ScreenObjectList.Count = 0;
    std::vector<uint16_t> ids;
    for (int16_t d : c.depths) ids.push_back(Add(pic, d));
    std::vector<uint16_t> want;
    for (int p : c.order) want.push_back(ids[size_t(p)]);
    EXPECT_EQ(ListIds(), want) << "the newest of equal depth goes underneath, depths "
                               << ::testing::PrintToString(c.depths);
  }
}

// A covers x 2..5 and B covers x 4..7. They share columns 4 and 5, where A shows, leaving B
// visible at 6 and 7.
TEST_F(RendererTest, SecondOfEqualDepthIsDrawnUnderneath) {
  const void* a = Keep(Solid16(4, 2, 'A'));
  const void* b = Keep(Solid16(4, 2, 'B'));
  Place(a, 5, 2, 1);
  Place(b, 5, 4, 1);
  EXPECT_EQ(Map(0, 0, 12, 4), Lines({
                                  "............",
                                  "..AAAABB....",
                                  "..AAAABB....",
                                  "............",
                              }))
      << "B, added second at the same depth, lies under A";
}

TEST_F(RendererTest, The101stObjectIsRefused) {
  const void* pic = Keep(Solid16(2, 2, 'A'));
  std::vector<uint16_t> ids;
  // The depths rise from 0 to 99, so the list order equals the order of adding. The last check
  // relies on this when it compares ListIds with ids.
  for (int i = 0; i < kMaxScreenObjects; ++i) ids.push_back(Add(pic, int16_t(i)));
  ::testing::internal::CaptureStderr();
  // A refused add still returns an id. Callers get no error value, so the id itself has to be
  // harmless in later calls, which the move below tries out.
  const uint16_t refused = Add(pic, 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ScreenObjectList.Count, kMaxScreenObjects);
  EXPECT_EQ(FindSprite(refused), -1) << "nothing was inserted";
  EXPECT_EQ(std::count(ids.begin(), ids.end(), refused), 0) << "the refused id is a fresh one";
  EXPECT_NE(err.find("full"), std::string::npos) << "stderr was told: " << err;
  MoveSprite(refused, 10, 10, pic, kKeepScale);
  EXPECT_EQ(Count('A'), 0u) << "every operation ignores the refused id";
  EXPECT_EQ(ListIds(), ids);
}

TEST_F(RendererTest, ClipRectanglesAreHeldInsideTheBackBuffer) {
  struct Case {
    int16_t x0, y0, x1, y1;
    int16_t want[4];
  };
  // Each coordinate is limited on its own, x to 0..1024 and y to 0..480. The corners are not
  // swapped into order: (2000, 600)-(-3, -9) becomes (1024, 480)-(0, 0), which is still inverted
  // and so holds no pixels.
  const Case cases[] = {
      {0, 0, 1024, 480, {0, 0, 1024, 480}},
      {-50, -1, 5000, 481, {0, 0, 1024, 480}},
      {10, 20, 30, 40, {10, 20, 30, 40}},
      {2000, 600, -3, -9, {1024, 480, 0, 0}},
  };
  const void* pic = Keep(Solid16(2, 2, 'A'));
  for (const Case& c : cases) {
    // The same rectangle goes in once through AddSprite and once through SetSpriteClip, since both
    // ways must apply the same limits.
    const uint16_t viaAdd = AddSprite(pic, 1, kKeepScale, c.x0, c.y0, c.x1, c.y1, 0);
    const uint16_t viaSet = Add(pic, 1);
    SetSpriteClip(viaSet, c.x0, c.y0, c.x1, c.y1);
    for (uint16_t id : {viaAdd, viaSet}) {
      const ScreenObject& o = Record(id);
      EXPECT_EQ((std::vector<int16_t>{o.ClipX0, o.ClipY0, o.ClipX1, o.ClipY1}),
                (std::vector<int16_t>(c.want, c.want + 4)))
          << "clip (" << c.x0 << "," << c.y0 << ")-(" << c.x1 << "," << c.y1 << ")";
    }
  }
}

TEST_F(RendererTest, AddedObjectsStartHiddenAndUnplaced) {
  const void* pic = Keep(Solid8(4, 4, '1'));
  // The reference s is used up before the next Add. That one has the same depth, goes in front of
  // this object and moves it to another slot.
  const ScreenObject& s = Record(AddSprite(pic, 3, 0.5f, 0, 0, 100, 100, -1));
  EXPECT_EQ(s.Kind, kKindPicture8);
  EXPECT_EQ(s.Shown, 0);
  EXPECT_EQ(s.Width, 0);
  EXPECT_EQ(s.StepInt, 1);
  EXPECT_EQ(s.StepFrac, 0);
  EXPECT_EQ(s.SkipFlag, 0xFFFF) << "the skip flag is a signed byte widened";
  // The picture here is the same Picture8 data as above, so the kind follows from the scale
  // argument and not from the bytes.
  EXPECT_EQ(Record(Add(pic, 3)).Kind, kKindPicture16) << "scale exactly 16.0 makes kind 16";
  std::vector<uint16_t> pixels(16, Colour('W'));
  // After the depth come the width, the height and the pitch of the pixel array, in pixels.
  const ScreenObject& p = Record(AddPanel(pixels.data(), 3, 4, 4, 4));
  EXPECT_EQ(p.Kind, kKindPanel);
  EXPECT_EQ((std::vector<int16_t>{p.ClipX0, p.ClipY0, p.ClipX1, p.ClipY1}),
            (std::vector<int16_t>{0, 0, 1016, 480}));
  EXPECT_EQ(Count('A') + Count('1') + Count('W'), 0u) << "adding draws nothing";
}

TEST_F(RendererTest, ForwardAndBackwardTable) {
  enum Op { Forward, Backward };
  struct Case {
    const char* what;
    Op op;
    int target;               // position among a, b, c, d
    std::vector<int> order;   // list order afterwards
  };
  // The last slot is special for one direction only: going forward, the object at position 2 may
  // not pass the last one, yet the last one can itself be moved backward. This keeps a topmost
  // object on top when others are brought forward.
  const Case cases[] = {
      {"forward swaps with the next", Forward, 0, {1, 0, 2, 3}},
      {"forward of the next-to-last does nothing", Forward, 2, {0, 1, 2, 3}},
      {"forward of the last does nothing", Forward, 3, {0, 1, 2, 3}},
      {"backward swaps with the one before", Backward, 3, {0, 1, 3, 2}},
      {"backward of the first does nothing", Backward, 0, {0, 1, 2, 3}},
  };
  const void* pic = Keep(Solid16(2, 2, 'A'));
  for (const Case& c : cases) {
    ScreenObjectList.Count = 0;
    std::vector<uint16_t> ids;
    for (int16_t d : {10, 20, 30, 40}) ids.push_back(Add(pic, d));
    (c.op == Forward ? SpriteForward : SpriteBackward)(ids[size_t(c.target)]);
    std::vector<uint16_t> want;
    for (int p : c.order) want.push_back(ids[size_t(p)]);
    EXPECT_EQ(ListIds(), want) << c.what;
    // A swap exchanges the two depths along with the places. After moving a forward the list is b,
    // a, c, d with depths 10, 20, 30, 40, so it is still sorted and later adds find the right
    // place.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(ScreenObjectList.Objects[size_t(i)].Depth, 10 * (i + 1))
          << c.what << ": depths stay with the list positions";
  }
}

TEST_F(RendererTest, RemoveErasesAndDeleteLeavesThePixels) {
  const void* a = Keep(Solid16(4, 2, 'A'));
  const void* b = Keep(Solid16(4, 2, 'B'));
  const uint16_t ia = Place(a, 1, 2, 1);
  const uint16_t ib = Place(b, 2, 8, 1);
  // Never placed, so it leaves no pixels; it is here to show that objects behind a removed one
  // close the gap.
  const uint16_t ic = Add(a, 3);
  RemoveSprite(ia);
  EXPECT_EQ(ListIds(), (std::vector<uint16_t>{ib, ic})) << "the later objects move down";
  DeleteSprite(ib);
  EXPECT_EQ(ListIds(), (std::vector<uint16_t>{ic}));
  // A stood at x 2..5 and is replaced by background; B stood at x 8..11 and keeps its pixels
  // although its record is gone.
  EXPECT_EQ(Map(0, 1, 14, 1), Lines({"..bbbb..BBBB.."})) << "A erased, B's pixels left";
  RemoveSprite(ib);
  DeleteSprite(ib);
  EXPECT_EQ(ListIds(), (std::vector<uint16_t>{ic})) << "an unknown id is ignored";
}

// ---------------------------------------------------------------- moves

TEST_F(RendererTest, MovesComposeOneOrTwoAreasTable) {
  // Each map shows which pixels one move wrote. Touching or overlapping rectangles are joined into
  // one area that holds both; rectangles further apart are composed separately, and what lies
  // between stays '.'.
  struct Case {
    const char* what;
    bool kind8;      // a 4x2 Picture8 of '1' (else a 4x2 Picture16 of 'A'), first at (8, 4)
    int16_t x, y;    // moved to
    float scale;
    const char* map;  // x 2..21, y 3..9
  };
  // The object starts on x 8..11, y 4..5, and map column 0 is x 2. In the first case the new
  // rectangle is x 12..15, y 5..6, so the joined area is x 8..15, y 4..6. In the last case the new
  // rectangle is x 5..6 on row 5, widened to x 5..8, which is why column x 7 shows background too.
  const Case cases[] = {
      {"moved right by exactly its width: the rectangles touch, one area", false, 12, 5, 16.f,
       "....................\n"
       "......bbbbbbbb......\n"
       "......bbbbAAAA......\n"
       "......bbbbAAAA......\n"
       "....................\n"
       "....................\n"
       "....................\n"},
      {"one pixel more: two areas, the corners between stay untouched", false, 13, 5, 16.f,
       "....................\n"
       "......bbbb..........\n"
       "......bbbb.AAAA.....\n"
       "...........AAAA.....\n"
       "....................\n"
       "....................\n"
       "....................\n"},
      {"moved down by exactly its height: one area (5 wide, widened to 6)", false, 9, 6, 16.f,
       "....................\n"
       "......bbbbbb........\n"
       "......bbbbbb........\n"
       "......bAAAAb........\n"
       "......bAAAAb........\n"
       "....................\n"
       "....................\n"},
      {"one row more: two areas", false, 9, 7, 16.f,
       "....................\n"
       "......bbbb..........\n"
       "......bbbb..........\n"
       "....................\n"
       ".......AAAA.........\n"
       ".......AAAA.........\n"
       "....................\n"},
      {"moved left by its width: one area", false, 4, 5, 16.f,
       "....................\n"
       "..bbbbbbbb..........\n"
       "..AAAAbbbb..........\n"
       "..AAAAbbbb..........\n"
       "....................\n"
       "....................\n"
       "....................\n"},
      {"moved left by one more: two areas", false, 3, 5, 16.f,
       "....................\n"
       "......bbbb..........\n"
       ".AAAA.bbbb..........\n"
       ".AAAA...............\n"
       "....................\n"
       "....................\n"
       "....................\n"},
      {"moving left, the new (halved) width decides: 2 left touches", true, 6, 5, 0.5f,
       "....................\n"
       "....bbbbbb..........\n"
       "....11bbbb..........\n"
       "....................\n"
       "....................\n"
       "....................\n"
       "....................\n"},
      {"3 left is apart although the old width was 4", true, 5, 5, 0.5f,
       "....................\n"
       "......bbbb..........\n"
       "...11bbbbb..........\n"
       "....................\n"
       "....................\n"
       "....................\n"
       "....................\n"},
  };
  const void* a16 = Keep(Solid16(4, 2, 'A'));
  const void* a8 = Keep(Solid8(4, 2, '1'));
  for (const Case& c : cases) {
    ScreenObjectList.Count = 0;
    const void* pic = c.kind8 ? a8 : a16;
    const uint16_t id = Place(pic, 1, 8, 4, c.kind8 ? 1.0f : kKeepScale);
    // Placing the object has already drawn it, so the screen is wiped to leave just the areas of
    // the second move.
    ClearScreen();
    MoveSprite(id, c.x, c.y, pic, c.scale);
    EXPECT_EQ(Map(2, 3, 20, 7), c.map) << c.what;
  }
}

TEST_F(RendererTest, FirstMoveOfAHiddenObjectComposesOnlyItsNewRectangle) {
  const void* a = Keep(Solid16(4, 2, 'A'));
  const uint16_t id = Place(a, 1, 8, 4);
  // Hiding also repaints the place where the object stood; the wipe below removes that, so it
  // cannot be taken for part of the move.
  HideSprite(id);
  EXPECT_EQ(Record(id).Shown, 0);
  ClearScreen();
  MoveSprite(id, 20, 10, a, kKeepScale);
  EXPECT_EQ(Record(id).Shown, 1);
  // The picture is 4x2, already 4 wide and even, so the area is exactly these 8 pixels with no
  // background column beside them.
  EXPECT_EQ(Count('A'), 8u);
  EXPECT_EQ(Count('b'), 0u) << "the old rectangle of a hidden object is not composed";
}

// The area's width is rounded up to an even number and to at least 4: widths 1, 2 and 3 give 4, 5
// gives 6, and 7 gives 8. The added columns lie on the right and show the background.
TEST_F(RendererTest, AreasAreWidenedToEvenWidthsOfAtLeastFourTable) {
  struct Case {
    uint16_t width;
    const char* row;  // y 2, x 8..21
  };
  const Case cases[] = {
      {1, "..Abbb........"}, {2, "..AAbb........"}, {3, "..AAAb........"},
      {4, "..AAAA........"}, {5, "..AAAAAb......"}, {6, "..AAAAAA......"},
      {7, "..AAAAAAAb...."},
  };
  for (const Case& c : cases) {
    ScreenObjectList.Count = 0;
    ClearScreen();
    Place(Keep(Solid16(c.width, 1, 'A')), 1, 10, 2);
    EXPECT_EQ(Map(8, 1, 14, 3), std::string("..............\n") + c.row + "\n..............\n")
        << "width " << c.width;
  }
}

TEST_F(RendererTest, WithRedrawOnMoveOffMovesChangeOnlyTheRecords) {
  const void* a = Keep(Solid16(4, 2, 'A'));
  const uint16_t id = Add(a, 1);
  ScreenObjectList.RedrawOnMove = 0;
  MoveSprite(id, 30, 20, a, kKeepScale);
  // RedrawSprite takes a list index, not an id, hence the lookup.
  RedrawSprite(FindSprite(id));
  EXPECT_EQ(Count('.'), size_t(kW) * kH) << "nothing is drawn";
  EXPECT_EQ(Record(id).X, 30);
  EXPECT_EQ(Record(id).Width, 4);
  EXPECT_EQ(Record(id).Shown, 1);
  ScreenObjectList.RedrawOnMove = 1;
  RedrawSprite(FindSprite(id));
  EXPECT_EQ(Map(30, 20, 4, 2), Lines({"AAAA", "AAAA"})) << "the next redraw shows it";
}

// ---------------------------------------------------------------- scale

TEST_F(RendererTest, ScaleTable) {
  struct Case {
    float scale;
    int16_t width, height, stepInt;
    uint16_t stepFrac;
    const char* why;
  };
  // The expected steps follow from q = 65535 / |scale| cut to a whole number, with q / 65535 as
  // the whole part and the remainder as the fraction. For 0.75, q is 87380, so the parts are 1 and
  // 21845. For 2.0, q is 32767, so the whole part is 0; the mirror sign sits on the whole part,
  // and a zero cannot hold it.
  const Case cases[] = {
      {1.0f, 40, 20, 1, 0, "1.0 is the step 1.0 exactly"},
      {0.5f, 20, 10, 2, 0, "0.5 steps by 2"},
      {0.75f, 30, 15, 1, 21845, "q = 87380 = 65535 + 21845"},
      {-0.5f, 20, 10, -2, 0, "negative mirrors"},
      {2.0f, 80, 40, 0, 32767, "enlarged: whole part 0"},
      {-2.0f, 80, 40, 0, 32767, "an enlarged object cannot carry the mirror sign"},
      {0.1f, 4, 2, 9, 65534, "q = 655349: divided by 65535, so the fraction can be 65534"},
      {0.3f, 12, 6, 3, 21844, "q = 218449"},
  };
  const void* pic = Keep(Solid8(40, 20, '1'));
  for (const Case& c : cases) {
    const uint16_t id = Add(pic, 1, c.scale);
    MoveSprite(id, 0, 0, pic, c.scale);
    const ScreenObject& o = Record(id);
    EXPECT_EQ((std::vector<int>{o.Width, o.Height, o.StepInt, o.StepFrac}),
              (std::vector<int>{c.width, c.height, c.stepInt, c.stepFrac}))
        << "scale " << c.scale << ": " << c.why;
    EXPECT_EQ(o.Scale, c.scale) << "the record keeps the scale as given";
    // ScaleToStep is called directly as well, so that the stored record and the plain calculation
    // are held to the same numbers.
    const SpriteStep s = ScaleToStep(40, 20, c.scale);
    EXPECT_EQ((std::vector<int>{s.Width, s.Height, s.StepInt, s.StepFrac}),
              (std::vector<int>{c.width, c.height, c.stepInt, c.stepFrac}));
    DeleteSprite(id);
  }
}

TEST_F(RendererTest, ScaledAndMirroredPixelsTable) {
  struct Case {
    float scale;
    const char* row;  // y 2, x 4..21
  };
  // The step is added up per output pixel, and a fraction carries at 65536. At 0.75 three
  // fractions of 21845 make 65535, one short of a carry, so the fourth pixel is still source
  // column 3 ('4') and the fifth jumps to column 5 ('6'). At 2.0 the fraction 32767 likewise falls
  // short at the third pixel, giving three 1s and a single 8.
  const Case cases[] = {
      {1.0f, "12345678.........."},
      {0.5f, "1357.............."},
      {-0.5f, "7531..............", },
      {-1.0f, "87654321.........."},
      {0.75f, "123467............"},
      {2.0f, "1112233445566778.."},
      {-2.0f, "1112233445566778.."},
  };
  // Two rows, so that half of the height is still a row.
  const void* pic = Keep(Pic8({"12345678", "12345678"}));
  for (const Case& c : cases) {
    ScreenObjectList.Count = 0;
    ClearScreen();
    Place(pic, 1, 4, 2, c.scale);
    EXPECT_EQ(Map(4, 2, 18, 1), std::string(c.row) + "\n") << "scale " << c.scale;
  }
}

// A keep passes 16 or -16 instead of a real scale. The object then holds on to the size it is
// shown at, while the sign of the call decides the mirroring. Without a shown size to keep, 1.0 is
// used, and kept sizes are limited to the range 0.05 to 1.0.
TEST_F(RendererTest, KeepScaleTable) {
  struct Case {
    const char* what;
    float first;   // 0: never shown before the keep
    bool hideFirst;
    float keep;
    int16_t width, stepInt;
    uint16_t stepFrac;
  };
  const Case cases[] = {
      {"shown at 0.75: the step stays exactly", 0.75f, false, 16.f, 30, 1, 21845},
      {"shown at 0.5, kept mirrored: the sign comes from the call", 0.5f, false, -16.f, 20, -2, 0},
      {"shown mirrored, kept plain", -0.5f, false, 16.f, 20, 2, 0},
      {"never shown: 1.0", 0.f, false, 16.f, 40, 1, 0},
      {"hidden: 1.0", 0.5f, true, 16.f, 40, 1, 0},
      {"hidden, kept mirrored: -1.0", 0.5f, true, -16.f, 40, -1, 0},
      {"enlarged: limited to 1.0", 2.0f, false, 16.f, 40, 1, 0},
      {"very small: limited to 0.05", 0.02f, false, 16.f, 2, 20, 0},
  };
  const void* pic = Keep(Solid8(40, 20, '1'));
  for (const Case& c : cases) {
    // Added at 1.0 and not at the keep value, because 16.0 here would make it a kind-16 object,
    // which is not what this table is about.
    const uint16_t id = Add(pic, 1, 1.0f);
    if (c.first != 0.f) MoveSprite(id, 0, 0, pic, c.first);
    if (c.hideFirst) HideSprite(id);
    // Repeating the keep exposes drift: a small rounding loss in turning the step back into a
    // scale would add up over ten moves and change the step.
    for (int k = 0; k < 10; ++k) MoveSprite(id, 0, 0, pic, c.keep);
    const ScreenObject& o = Record(id);
    EXPECT_EQ((std::vector<int>{o.Width, o.StepInt, o.StepFrac}),
              (std::vector<int>{c.width, c.stepInt, c.stepFrac}))
        << c.what << " (after ten keeps)";
    DeleteSprite(id);
  }
}

// ---------------------------------------------------------------- clipping

TEST_F(RendererTest, ClipRectangleHoldsWhileMoving) {
  const void* a = Keep(Solid16(6, 4, 'A'));
  // The right and bottom edges are exclusive, so this clip holds columns 10..12 and rows 5..6. The
  // 6x4 picture at (8, 4) is cut to 3x2, and the widening to 4 adds column 13, outside the clip,
  // with background in it.
  const uint16_t id = AddSprite(a, 1, kKeepScale, 10, 5, 13, 7, 0);
  MoveSprite(id, 8, 4, a, kKeepScale);
  EXPECT_EQ(Map(6, 3, 12, 6), Lines({
                                  "............",
                                  "............",
                                  "....AAAb....",
                                  "....AAAb....",
                                  "............",
                                  "............",
                              }))
      << "3 wide inside the clip, the area widened to 4 (recomposed background only)";
  EXPECT_TRUE(ScreenObjectList.Move.Clipped);
  struct Step {
    int16_t x, y;
    const char* what;
  };
  for (const Step& s : {Step{9, 4, "one area"}, Step{30, 20, "two areas, new far away"},
                        Step{11, 6, "two areas, back"}}) {
    MoveSprite(id, s.x, s.y, a, kKeepScale);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Outside the clip only the object's own colour is forbidden. Background may appear there,
        // because widened areas can reach past the clip edge.
        const bool inside = x >= 10 && x < 13 && y >= 5 && y < 7;
        if (!inside && screen_[size_t(y) * kW + size_t(x)] == Colour('A')) {
          ADD_FAILURE() << s.what << ": drawn outside the clip rectangle at " << x << "," << y;
          // Leaves at the first wrong pixel; otherwise one mistake could report a failure for
          // thousands of pixels.
          return;
        }
      }
  }
  // At (11, 6) the object covers x 11..16 and y 6..9, of which the clip leaves columns 11 and 12
  // of row 6. The rest of the clip rectangle is background from the earlier moves.
  EXPECT_EQ(Map(10, 5, 3, 2), Lines({"bbb", "bAA"})) << "the last move, to (11, 6)";
}

TEST_F(RendererTest, ClippedMirroredObjectsTable) {
  struct Case {
    int16_t clipX0, clipX1;
    const char* row;  // y 2, x 4..11
  };
  // Uncut, the mirrored row is 87654321 on x 4..11. A clip starting at 6 drops the first two
  // columns, 8 and 7, so the row must begin with 6. Skipping two columns from the wrong end of the
  // source would shift the digits.
  const Case cases[] = {
      {0, 1024, "87654321"},
      {6, 1024, "..654321"},
      {0, 10, "876543.."},
      {5, 9, ".7654..."},
  };
  const void* pic = Keep(Pic8({"12345678"}));
  for (const Case& c : cases) {
    ScreenObjectList.Count = 0;
    ClearScreen();
    const uint16_t id = AddSprite(pic, 1, -1.0f, c.clipX0, 0, c.clipX1, kH, 0);
    MoveSprite(id, 4, 2, pic, -1.0f);
    EXPECT_EQ(Map(4, 2, 8, 1), std::string(c.row) + "\n")
        << "a mirrored object cut at " << c.clipX0 << ".." << c.clipX1
        << " keeps the columns it has uncut";
  }
}

TEST_F(RendererTest, PanelsMovedPartlyOffTheScreenKeepTheirPlace) {
  std::vector<uint16_t> pixels;
  for (char c : std::string("ABCDEFGHABCDEFGH")) pixels.push_back(Colour(c));
  const uint16_t id = AddPanel(pixels.data(), 1, 8, 2, 8);
  MovePanel(id, 100, 3);
  ClearScreen();
  // At x -3 the columns A, B and C are off the screen and D lands on x 0. The five columns left
  // are widened to 6, which gives the one 'b' on the right.
  MovePanel(id, -3, 3);  // apart: the two rectangles are composed as they are
  EXPECT_EQ(Map(0, 3, 8, 2), Lines({"DEFGHb..", "DEFGHb.."}))
      << "the columns left of the screen are cut, the rest stays in place";
  EXPECT_EQ(Map(100, 3, 8, 2), Lines({"bbbbbbbb", "bbbbbbbb"}));
}

// ---------------------------------------------------------------- what a compose draws

TEST_F(RendererTest, CoveringIdsAndWhatIsDrawnAroundTheCurrentObject) {
  struct Case {
    const char* what;
    bool lastIsKind16;
    std::vector<char> covering;  // names of the objects listed, in order
    const char* map;             // y 10, x 8..16
  };
  const Case cases[] = {
      {"the last object is drawn and listed when it is a Picture16", true, {'U', 'H', 'W', 'T'},
       ".UXHHWT..\n"},
      {"a last Picture8 is neither drawn nor listed", false, {'U', 'H', 'W'}, ".UXHHWW..\n"},
  };
  std::vector<uint16_t> panel(3, Colour('W'));
  for (const Case& c : cases) {
    ScreenObjectList.Count = 0;
    // The moved object X covers x 9..14 of row 10, its first column transparent.
    const void* cur = Keep(Pic16({"_XXXXX"}));
    // Ties a letter to each id, so that the covering list can be compared as a row of names.
    std::vector<std::pair<char, uint16_t>> named;
    named.push_back({'U', Place(Keep(Solid16(2, 1, 'U')), 10, 8, 10)});
    named.push_back({'Z', Place(Keep(Solid16(2, 1, 'Z')), 11, 200, 10)});
    const uint16_t hidden = Place(Keep(Solid16(2, 1, 'Q')), 12, 10, 10);
    HideSprite(hidden);
    named.push_back({'Q', hidden});
    // Added between the others by depth and not yet moved; U and Z lie under it, H, W and T above
    // it.
    const uint16_t x = Add(cur, 20);
    named.push_back({'H', Place(Keep(Solid16(2, 2, 'H')), 30, 11, 9)});
    const uint16_t w = AddPanel(panel.data(), 40, 3, 1, 3);
    MovePanel(w, 13, 10);
    named.push_back({'W', w});
    named.push_back({'T', c.lastIsKind16 ? Place(Keep(Solid16(2, 1, 'T')), 2000, 14, 10)
                                         : Place(Keep(Solid8(2, 1, '5')), 2000, 14, 10, 1.0f)});
    ClearScreen();
    MoveSprite(x, 9, 10, cur, kKeepScale);  // hidden before: its area is just its rectangle
    std::vector<char> listed;
    for (int i = 0; i < ScreenObjectList.CoveringIds.Count; ++i)
      for (const auto& [name, id] : named)
        if (id == ScreenObjectList.CoveringIds.Ids[size_t(i)]) listed.push_back(name);
    EXPECT_EQ(listed, c.covering) << c.what << "; hidden and distant objects are never listed";
    EXPECT_EQ(Map(8, 10, 9, 1), c.map)
        << c.what << "; the panel above the moved object is drawn over it";
  }
}

TEST_F(RendererTest, HiddenPanelIsComposedOverTheBackground) {
  // Fills the renderer's working area with a colour not found in the scene. If the background were
  // not copied in before the panel is drawn, the panel's transparent pixels would show as 'x'.
  ScreenObjectList.WorkBuffer.fill(Colour('x'));
  std::vector<uint16_t> pixels;
  for (char c : std::string("W__W" "W__W")) pixels.push_back(Colour(c));
  const uint16_t id = AddPanel(pixels.data(), 1, 4, 2, 4);
  MovePanel(id, 6, 2);
  EXPECT_EQ(Map(6, 2, 4, 2), Lines({"WbbW", "WbbW"}))
      << "the panel's transparent pixels show the background, not an old work area";
  EXPECT_EQ(Record(id).Shown, 1) << "the panel counts as shown once drawn";
}

TEST_F(RendererTest, BackgroundReadsStopAtTheBackgroundsEdge) {
  ScreenObjectList.ScreenBackground = Keep(Solid16(16, 8, 'b'));
  const void* a = Keep(Pic16({"A__A", "A__A"}));
  // The object covers x 14..17, and the background ends after x 15. Its two transparent pixels
  // fall on x 15, which shows background, and on x 16, which has none and becomes 0.
  Place(a, 1, 14, 6);
  EXPECT_EQ(Map(12, 5, 8, 4), Lines({
                                  "........",
                                  "..Ab0A..",
                                  "..Ab0A..",
                                  "........",
                              }))
      << "past the 16x8 background the area is 0";
  ClearScreen();
  // Here the area is 20 wide and the background 16, so columns 16..19 are not written at all,
  // unlike the case above where the area was filled with 0.
  Place(Keep(Solid16(20, 1, 'A')), 2, 0, 0);
  EXPECT_EQ(Map(0, 0, 22, 1), std::string(16, 'A') + "......\n")
      << "an area wider than the background is cut to the background's width";
}

TEST_F(RendererTest, CaptureSwitchSendsTheOutputOnlyIntoThePicture) {
  std::vector<uint8_t> capture = Solid16(32, 16, 'x');
  ScreenObjectList.CapturePicture = capture.data();
  ScreenObjectList.CaptureSwitch = 1;
  const void* a = Keep(Solid16(4, 2, 'A'));
  Place(a, 1, 2, 1);
  Place(a, 2, 30, 14);  // the area reaches past the picture's right and bottom edges
  // Turned off before the checks, while capture is still alive; the picture is a local of this
  // test and not kept by the fixture.
  ScreenObjectList.CaptureSwitch = 0;
  EXPECT_EQ(Count('.'), size_t(kW) * kH) << "the screen is untouched while capturing";
  // The pixels begin 4 bytes into the picture, and here the pitch is the picture's own width of
  // 32, not the screen's.
  const uint16_t* px = reinterpret_cast<const uint16_t*>(capture.data() + 4);
  EXPECT_EQ(MapOf(px, 32, 0, 0, 8, 4), Lines({
                                             "xxxxxxxx",
                                             "xxAAAAxx",
                                             "xxAAAAxx",
                                             "xxxxxxxx",
                                         }));
  EXPECT_EQ(MapOf(px, 32, 28, 13, 4, 3), Lines({"xxxx", "xxAA", "xxAA"}))
      << "the part inside the picture";
  EXPECT_EQ(ScreenObjectList.ScreenReady.load(), 1);
}

TEST_F(RendererTest, SofteningTouchesOnlyAnUncutCurrentObject) {
  // A solid 4x4 block inside a transparent ring, so that the softener finds edges.
  const auto block16 = Pic16({"________", "________", "__AAAA__", "__AAAA__",
                              "__AAAA__", "__AAAA__", "________", "________"});
  const auto block8 = Pic8({"________", "________", "__4444__", "__4444__",
                            "__4444__", "__4444__", "________", "________"});
  // The expected pixels: the plain drawing over the background, then softened.
  auto expected = [&](bool kind8) {
    // A small 16x16 canvas of background; the 8x8 sprite goes at (4, 4), which leaves a margin on
    // each side for the softener.
    std::vector<uint16_t> buf(16 * 16, Colour('b'));
    std::vector<uint16_t> sprite(64, 0);
    if (kind8) {
      // At a step of exactly 1 this merely turns palette bytes into colours, giving the same flat
      // array that the other branch reads from the Picture16.
      ScaleSprite8Key(8, 8, 0, 1, 0, 0, block8.data(), 8, 0, 0, sprite.data());
    } else {
      // Skips the 4 bytes in front and joins each pair low byte first, so the result does not
      // depend on the alignment of the vector's data.
      for (size_t i = 0; i < 64; ++i) sprite[i] = uint16_t(block16[4 + 2 * i] | (block16[5 + 2 * i] << 8));
    }
    // The plain drawing has to come first: SoftenEdges works on pixels already in the buffer and
    // uses the sprite to see where the edges are.
    BlitRectKey(0, 0, 8, 8, 8, sprite.data(), 4, 4, 16, buf.data());
    SoftenEdges(8, 8, sprite.data(), 4, 4, 16, buf.data());
    return MapOf(buf.data(), 16, 4, 4, 8, 8);
  };
  ScreenObjectList.SoftenSpriteEdges = 1;
  for (bool kind8 : {false, true}) {
    ScreenObjectList.Count = 0;
    ClearScreen();
    const void* pic = Keep(kind8 ? block8 : block16);
    const uint16_t id = Place(pic, 1, 20, 20, kind8 ? 1.0f : kKeepScale);
    const std::string softened = Map(20, 20, 8, 8);
    EXPECT_EQ(softened, expected(kind8)) << (kind8 ? "Picture8" : "Picture16") << " softened in place";
    // Guards against an empty pass: if neither the renderer nor the direct calls changed a pixel,
    // the two maps would still be equal.
    EXPECT_NE(softened.find('?'), std::string::npos) << "the softener changed some pixels";
    // Cut by its clip rectangle it is drawn plainly.
    SetSpriteClip(id, 0, 0, 26, 480);
    // Hiding and showing makes the object be composed again, now with the new clip.
    HideSprite(id);
    ShowSprite(id);
    EXPECT_EQ(Map(20, 20, 6, 8).find('?'), std::string::npos) << "a cut object is not softened";
  }
  // Moved in from partly outside its clip rectangle, the union was cut: drawn plainly,
  // although the object itself now lies whole inside.
  ScreenObjectList.Count = 0;
  ClearScreen();
  {
    const void* pic = Keep(block16);
    const uint16_t id = AddSprite(pic, 1, kKeepScale, 18, 0, 1024, 480, 0);
    // At x 16 the object is cut on the left by the clip edge at 18. The next move joins x 16..23
    // with x 20..27, and that union is cut at 18 as well.
    MoveSprite(id, 16, 20, pic, kKeepScale);
    MoveSprite(id, 20, 20, pic, kKeepScale);
    EXPECT_EQ(Map(20, 20, 8, 8).find('?'), std::string::npos)
        << "a move whose union was cut to the clip rectangle is not softened";
  }
  // Only the current object is softened: redrawing a neighbour leaves it plain.
  ScreenObjectList.Count = 0;
  ClearScreen();
  // The block is placed with softening off, so it starts plain; a '?' found at the end could only
  // come from placing B on top of it.
  ScreenObjectList.SoftenSpriteEdges = 0;
  const void* pic = Keep(block16);
  Place(pic, 1, 20, 20);
  ScreenObjectList.SoftenSpriteEdges = 1;
  Place(Keep(Solid16(2, 2, 'B')), 2, 21, 21);
  EXPECT_EQ(Map(20, 20, 8, 8).find('?'), std::string::npos) << "an object under the current one stays plain";
}

// ---------------------------------------------------------------- redraws

TEST_F(RendererTest, RedrawAllSpritesLeavesDepth2000Out) {
  const void* a = Keep(Solid16(2, 2, 'A'));
  const void* p = Keep(Solid16(2, 2, 'P'));
  const void* q = Keep(Solid16(2, 2, 'Q'));
  const void* h = Keep(Solid16(2, 2, 'H'));
  Place(a, 10, 2, 2);
  // One below the limit, so this object must still be drawn.
  Place(q, 1999, 10, 2);
  HideSprite(Place(h, 20, 20, 2));
  Place(p, 2000, 30, 2);
  ClearScreen();
  RedrawAllSprites(0);
  // Background up to x 1, A at 2..3, Q at 10..11, then 22 background pixels. These cover x 20..21,
  // where the hidden object lies, and x 30..31, where the one at depth 2000 lies.
  const std::string row = "bbAA" + std::string(6, 'b') + "QQ" + std::string(22, 'b') + "\n";
  EXPECT_EQ(Map(0, 2, 34, 2), row + row)
      << "the pointer at 2000 and the hidden object are not redrawn";
  EXPECT_EQ(Count('.'), 0u) << "the background covers the screen";
}

TEST_F(RendererTest, HideAndRestoreSceneSprites) {
  const void* a = Keep(Solid16(2, 2, 'A'));
  std::vector<uint16_t> pixels(4, Colour('W'));
  // The objects get different y values, 40 to 44, so a value restored to the wrong object would be
  // noticed.
  const uint16_t s1 = Place(a, 10, 0, 40);
  const uint16_t s2 = Place(a, 20, 0, 41);
  const uint16_t hidden = Place(a, 30, 0, 42);
  HideSprite(hidden);
  const uint16_t panel = AddPanel(pixels.data(), 40, 2, 2, 2);
  MovePanel(panel, 0, 43);
  const uint16_t pointer = Place(a, 2000, 0, 44);
  ClearScreen();
  HideSceneSprites();
  // 700 is below the 480 rows of the screen, so the object keeps its shown state and its place in
  // the list but has nothing to draw.
  EXPECT_EQ(Record(s1).Y, 700);
  EXPECT_EQ(Record(s2).Y, 700);
  EXPECT_EQ(Record(hidden).Y, 42) << "hidden objects stay";
  EXPECT_EQ(Record(panel).Y, 43) << "panels stay";
  EXPECT_EQ(Record(pointer).Y, 44) << "depth 2000 stays";
  EXPECT_EQ(Count('.'), size_t(kW) * kH) << "nothing is drawn";
  // With s1 gone, s2 moves from slot 0 + 1 to slot 0. A restore that went by list position would
  // hand s2 the 40 that belonged to s1.
  DeleteSprite(s1);  // the list changes between the two calls
  RestoreSceneSprites();
  EXPECT_EQ(Record(s2).Y, 41) << "each object gets its own y back";
}

TEST_F(RendererTest, RedrawAreaComposesIntoAnyBufferAndTouchesNoState) {
  // Gets its own colour, so the map proves that RedrawArea reads this background and not the one
  // used for the screen.
  ScreenObjectList.CompositionBackground = Keep(Solid16(64, 16, 'c'));
  const void* a = Keep(Solid16(2, 1, 'A'));
  const void* b = Keep(Solid16(2, 1, 'B'));
  const void* c = Keep(Solid16(2, 1, 'C'));
  const void* d = Keep(Solid16(2, 1, 'D'));
  Place(a, 10, 1, 1);
  Place(b, 50, 3, 1);                                  // deeper than the limit
  const uint16_t ic = Place(c, 20, 5, 1);              // excluded by id
  const uint16_t id = AddSprite(d, 30, kKeepScale, 0, 0, kW, kH, 1);
  MoveSprite(id, 7, 1, d, kKeepScale);                 // skip flag set
  HideSprite(Place(a, 35, 9, 1));
  ClearScreen();
  // 7 and 0 are arbitrary marks that the calls must leave as they are; a write to either field
  // would change them.
  ScreenObjectList.CoveringIds.Count = 7;
  ScreenObjectList.ScreenReady = 0;

  struct Case {
    bool unflagged;
    const char* row;
  };
  // Screen x 0..9 lands on buffer x 2..11, so A at x 1 appears at 3 and D at x 7 appears at 9. B,
  // C and the hidden object leave 'c' in their places. The 'x' on either side shows that nothing
  // is written beyond the 10 columns.
  for (const Case& k : {Case{false, "xxcAAccccDDcxx"}, Case{true, "xxcAAcccccccxx"}}) {
    std::vector<uint16_t> dst(16 * 3, Colour('x'));
    (k.unflagged ? RedrawAreaUnflagged : RedrawArea)(0, 1, 10, 1, 40, 2, 1, 16, dst.data(), ic);
    EXPECT_EQ(MapOf(dst.data(), 16, 0, 1, 14, 1), std::string(k.row) + "\n")
        << (k.unflagged ? "the unflagged form leaves out the skip-flagged object"
                        : "depth <= 40, the excluded id and hidden objects left out");
  }
  EXPECT_EQ(Count('.'), size_t(kW) * kH) << "the screen is untouched";
  EXPECT_EQ(ScreenObjectList.CoveringIds.Count, 7);
  EXPECT_EQ(ScreenObjectList.ScreenReady.load(), 0);
}

// ---------------------------------------------------------------- the pointer

TEST_F(RendererTest, PointerHitListNamesWhatLiesUnderThePointer) {
  // The pointer goes to (11, 11), and its area is widened to x 11..14, y 11..12. A reaches x 13
  // there. B has its opaque column at x 13, on top of A. C meets the area with its transparent
  // column x 14, while its opaque column x 15 lies outside.
  const void* a = Keep(Solid16(4, 4, 'A'));
  const uint16_t ia = Place(a, 10, 10, 10);                     // covers the background
  const uint16_t ib = Place(Keep(Pic8({"_1__", "_1__", "_1__"})), 20, 12, 10, 1.0f);  // over A
  const uint16_t ic = Place(Keep(Pic16({"_C", "_C"})), 25, 14, 11);  // meets, opaque part outside
  HideSprite(Place(Keep(Solid16(4, 4, 'H')), 30, 10, 10));
  Place(Keep(Solid16(2, 2, 'N')), 40, 300, 300);
  const void* p = Keep(Solid16(2, 2, 'P'));
  const uint16_t ip = Add(p, 1999);
  Place(Keep(Solid16(2, 2, 'L')), 2000, 13, 12);                // the last object
  ClearScreen();
  // Cleared beforehand so that the check at the end can tell whether the pointer path sets it.
  ScreenObjectList.ScreenReady = 0;

  MoveSpriteAlt(ip, 11, 11, p, kKeepScale);
  // A reference into the global list, so after the second pointer move below it shows the new
  // results.
  const PointerHitListData& hits = ScreenObjectList.PointerHitList;
  std::vector<std::pair<uint16_t, uint16_t>> got;
  for (int i = 0; i < hits.Count; ++i) got.push_back({hits.Ids[size_t(i)], hits.Hits[size_t(i)]});
  EXPECT_EQ(got, (std::vector<std::pair<uint16_t, uint16_t>>{
                     {ia, Colour('b')}, {ib, Colour('A')}, {ic, 0}}))
      << "in list order; hidden, distant, the pointer and the last object left out; "
         "each hit is what the opaque pixels covered";
  EXPECT_EQ(Map(10, 10, 6, 4), Lines({
                                   "......",
                                   ".PP1b.",
                                   ".PP1b.",
                                   "......",
                               }))
      << "the area is 4 wide; the last object is not drawn";
  EXPECT_EQ(ScreenObjectList.ScreenReady.load(), 0) << "the pointer path leaves ScreenReady";

  // Over a zero background an object covers nothing.
  ScreenObjectList.ScreenBackground = Keep(Solid16(kW, kH, '0'));
  ScreenObjectList.Count = 0;
  const uint16_t z = Place(a, 10, 10, 10);
  const uint16_t zp = Add(p, 1999);
  // Something has to come after the pointer in the list, because the last object gets special
  // treatment and is left out.
  Add(p, 2000);
  MoveSpriteAlt(zp, 11, 11, p, kKeepScale);
  // An ASSERT, because with an empty list the entries read below would be left over from the first
  // move.
  ASSERT_EQ(hits.Count, 1);
  EXPECT_EQ(hits.Ids[0], z);
  EXPECT_EQ(hits.Hits[0], 0) << "a hit value over zeros is 0 even where it drew";
}

TEST_F(RendererTest, PointerOverCaptureDrawsNoObjects) {
  // As large as the screen, so the pointer's area finds capture pixels at the same coordinates.
  std::vector<uint8_t> capture = Solid16(kW, kH, 'x');
  ScreenObjectList.CapturePicture = capture.data();
  ScreenObjectList.PointerOverCapture = 1;
  Place(Keep(Solid16(8, 8, 'A')), 10, 0, 0);
  const void* p = Keep(Solid16(2, 2, 'P'));
  const uint16_t ip = Add(p, 1999);
  Add(p, 2000);
  MoveSpriteAlt(ip, 2, 2, p, kKeepScale);
  // A lies under this spot at x 0..7, yet the two columns beside the pointer show the capture
  // picture, and the hit list stays empty.
  EXPECT_EQ(Map(2, 2, 4, 2), Lines({"PPxx", "PPxx"}));
  EXPECT_EQ(ScreenObjectList.PointerHitList.Count, 0);
}

TEST_F(RendererTest, PointerUnionTooBigForThePointerBufferIsComposedApart) {
  struct Case {
    int16_t by;       // moved by (by, by)
    size_t background;  // background pixels composed
    const char* why;
  };
  // Moved by 49, the union holds 9,900 pixels, of which 2,500 are the pointer, leaving 7,400
  // background. Moved by 50, the rectangles still touch at a corner and would normally be joined,
  // so it is the buffer's size that separates them. The background is then just the old 2,500
  // pixels.
  const Case cases[] = {
      {49, 100 * 99 - 2500, "99x99, widened to 100x99 = 9,900 pixels: fits, one area"},
      {50, 2500, "100x100 = 10,000 pixels would not fit: the two rectangles apart"},
  };
  for (const Case& c : cases) {
    ScreenObjectList.Count = 0;
    ClearScreen();
    const void* p = Keep(Solid16(50, 50, 'P'));
    const uint16_t ip = Add(p, 1999);
    Add(p, 2000);
    MoveSpriteAlt(ip, 100, 100, p, kKeepScale);
    ClearScreen();
    MoveSpriteAlt(ip, int16_t(100 + c.by), int16_t(100 + c.by), p, kKeepScale);
    EXPECT_EQ(Count('P'), 2500u) << c.why;
    EXPECT_EQ(Count('b'), c.background) << c.why;
  }
}

// ---------------------------------------------------------------- threads

TEST_F(RendererTest, TwoThreadsMovingObjectsLeaveAConsistentScreen) {
  const void* a = Keep(Solid16(8, 8, 'A'));
  const void* b = Keep(Solid16(8, 8, 'B'));
  const uint16_t ia = Place(a, 1, 0, 0);
  const uint16_t ib = Place(b, 2, 0, 100);
  auto wander = [](uint16_t id, const void* pic, int16_t y) {
    for (int k = 0; k < 300; ++k) MoveSprite(id, int16_t(k % 50), y, pic, kKeepScale);
    // Ends at a fixed place, so the final screen is known however the two threads were
    // interleaved. The last step of the loop was at x 49, so this move also has to erase a
    // separate old rectangle.
    MoveSprite(id, 10, y, pic, kKeepScale);
  };
  std::thread t1(wander, ia, a, int16_t(0));
  std::thread t2(wander, ib, b, int16_t(100));
  // Both threads must be finished before the screen is read, since the checks read it without any
  // lock.
  t1.join();
  t2.join();
  EXPECT_EQ(Count('A'), 64u);
  EXPECT_EQ(Count('B'), 64u);
  EXPECT_EQ(Map(8, 0, 12, 1), Lines({"bbAAAAAAAAbb"}));
  EXPECT_EQ(Map(8, 100, 12, 1), Lines({"bbBBBBBBBBbb"}));
  // The four counts must add up to the full screen; a pixel of some other colour would leave the
  // sum short.
  EXPECT_EQ(Count('A') + Count('B') + Count('b') + Count('.'), size_t(kW) * kH)
      << "no area was composed from another thread's half-built work";
}

}  // namespace
