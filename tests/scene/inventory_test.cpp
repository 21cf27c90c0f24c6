// The inventory slots, the strip with its icons and shadows, and the caption box.
#include "common/trace_log.h"
#include "scene/inventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/memory_screen.h"
#include "common/process_exit.h"
#include "datakit/picture_writer.h"
#include "graphics/display.h"
#include "graphics/fonts.h"
#include "graphics/sprites.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"
#include "scene/scene.h"
#include "scene/verbs.h"
#include "script/gamerun.h"
#include "script/variables.h"
#include "shell/names.h"
#include "shell/shell_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kSceneColour = 0x2104;

// Reads byte by byte, low byte first, so it works at any address. In a picture the word at 0 is
// the width, the word at 2 the height, and the pixels start at byte 4.
uint16_t Rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

using trace_log::Logged;

// A w x h icon whose pixels count up from `first` (never 0).
Bytes Icon(uint16_t w, uint16_t h, uint16_t first = 0x1000) {
  // The count makes a pixel's value tell its place: in a 40 x 40 icon the last one is 0x1000 +
  // 1599. Zero must not occur, because it is the colour key and would leave a hole.
  std::vector<uint16_t> pixels(size_t(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(first + i);
  return datakit::WritePicture16(w, h, pixels);
}

class InventoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    // Tracing is on so that Logged can find calls such as ResetVerb, and the log is emptied so
    // that it holds only this test's calls.
    platform::SetTracing(true);
    platform::TraceLog().clear();
    SetTile(kWhite);
    // MARZECZY becomes variable 0, so the tests set it by number. It chooses the section for new
    // items: 0 means slots 66 to 83, another value slots 0 to 65. The start value 1 therefore
    // sends the first item to slot 0.
    GameVariableTable.count = 1;
    CopyText(GameVariableTable.names[0].data(), kVariableNameSize, "MARZECZY");
    WriteVariable(0, 1);
    memory_.Attach(kSceneColour);
  }
  void TearDown() override {
    Reset();
    // The screen memory belongs to the fixture and goes away with it, so the global pointer must
    // not outlive the test.
    DisplayState.ScreenPixels = nullptr;
  }
  static void Reset() {
    ResetShellGlobals();
    Renew(CaptionState);
    Renew(ScreenObjectList);
    Renew(InventorySlots);
    Renew(InventoryStrip);
    Renew(InterfacePictures);
    Renew(GameVariableTable);
    Renew(SceneElements);
    Renew(VerbState);
  }
  // Writes only the tile. The strip is built from it by ClearInventory, so a test that changes the
  // tile has to call that afterwards.
  static void SetTile(uint16_t colour, uint16_t w = 792, uint16_t h = 48) {
    const Bytes tile =
        datakit::WritePicture16(w, h, std::vector<uint16_t>(size_t(w) * h, colour));
    std::copy(tile.begin(), tile.end(), InterfacePictures.stripBackground[0]);
  }
  // Takes the row length from the strip's own header, so it also reads strips made of smaller
  // tiles.
  static uint16_t Strip(int x, int y) {
    const uint8_t* s = InventoryStrip.picture.data();
    return Rd16(s + 4 + 2 * (size_t(y) * Rd16(s) + size_t(x)));
  }
  // A scene element whose screen object shows the picture.
  int16_t Element(const char* name, const Bytes& picture, float scale = kKeepScale) {
    // The element and its sprite keep pointers into this block. They stay valid when pictures_
    // grows, because moving a vector keeps its buffer.
    pictures_.push_back(picture);
    Bytes& block = pictures_.back();
    SceneElement& e = SceneElements.e[size_t(SceneElements.count)];
    CopyText(e.name, name);
    e.picture = block.data();
    e.pictureBytes = uint32_t(block.size());
    e.objectId = AddSprite(block.data(), 100, scale, 0, 0, 1016, 480, 0);
    return SceneElements.count++;
  }
  static std::vector<int> Occupied() {
    std::vector<int> s;
    for (size_t i = 0; i < kInventorySlotCount; ++i)
      if (InventorySlots[i].occupied) s.push_back(int(i));
    return s;
  }

  MemoryScreen memory_;
  // Owns the bytes that the elements and sprites point to, so nothing is removed from it during a
  // test.
  std::vector<Bytes> pictures_{};
};

// ---------------------------------------------------------------- the strip

TEST_F(InventoryTest, TheStripIsFiveTilesWide) {
  std::vector<uint16_t> pixels(792 * 48);
  // The colour is the column number plus 1, so a tile that starts one pixel off would show.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(1 + i % 792);
  const Bytes tile = datakit::WritePicture16(792, 48, pixels);
  std::copy(tile.begin(), tile.end(), InterfacePictures.stripBackground[0]);
  ClearInventory();
  EXPECT_EQ(Rd16(InventoryStrip.picture.data()), 3960);
  EXPECT_EQ(Rd16(InventoryStrip.picture.data() + 2), 48);
  // The columns lie on both sides of the four seams and at the two outer edges. For example x =
  // 792 must have colour 1 again.
  for (int x : {0, 791, 792, 1583, 1584, 2375, 2376, 3167, 3168, 3959})
    for (int y : {0, 47}) EXPECT_EQ(Strip(x, y), uint16_t(1 + x % 792)) << x << "," << y;
}

TEST_F(InventoryTest, EachItemGoesToTheFirstFreeSlotOfItsSection) {
  struct Row {
    int16_t marzeczy;
    int taken;  // items added
    std::vector<int> slots;
  };
  // The last two rows add one item more than fits: 19 for the 18 slots from 66, and 67 for the 66
  // slots from 0. The value 7 shows that anything but 0 behaves as 1.
  const Row rows[] = {
      {0, 1, {66}},
      {1, 1, {0}},
      {7, 2, {0, 1}},
      {0, 19, [] { std::vector<int> v; for (int i = 66; i < 84; ++i) v.push_back(i); return v; }()},
      {1, 67, [] { std::vector<int> v; for (int i = 0; i < 66; ++i) v.push_back(i); return v; }()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "MARZECZY " << r.marzeczy << ", " << r.taken << " items");
    Renew(InventorySlots);
    Renew(SceneElements);
    Renew(ScreenObjectList);
    ClearInventory();
    WriteVariable(0, r.marzeczy);
    const int16_t e = Element("KLUCZ", Icon(4, 4));
    for (int i = 0; i < r.taken; ++i) AddToolToInventory(e);
    EXPECT_EQ(Occupied(), r.slots) << "a full section takes nothing more";
    EXPECT_STREQ(InventorySlots[size_t(r.slots[0])].itemName, "KLUCZ");
  }
  // The last row left 66 slots taken, and a call without an element leaves them so.
  AddToolToInventory(-1);  // no element
  EXPECT_EQ(Occupied().size(), 66u);
}

TEST_F(InventoryTest, AFullSectionKeepsTheHeldItemOnThePointer) {
  WriteVariable(0, 0);
  // Marked by hand, which fills the section without drawing on the strip.
  for (size_t s = 66; s < kInventorySlotCount; ++s) InventorySlots[s].occupied = 1;
  const Bytes held = Icon(10, 10);
  VerbState.held = 1;
  // The held icon is only pointed to, so `held` has to live until both returns are done.
  VerbState.verb = kVerbHeld;
  VerbState.heldIcon = held.data();
  CopyText(VerbState.heldName, "KLUCZ");
  ReturnHeldToolToInventory();
  EXPECT_EQ(VerbState.held, 1);
  EXPECT_EQ(VerbState.verb, kVerbHeld);
  EXPECT_FALSE(Logged("ResetVerb")) << "the item stays held";
  EXPECT_FALSE(HasInventoryItem("KLUCZ"));

  WriteVariable(0, 1);  // the other section has room
  ReturnHeldToolToInventory();
  EXPECT_TRUE(HasInventoryItem("KLUCZ"));
  EXPECT_EQ(InventorySlots[0].occupied, 1);
  // The slot has a copy of the icon's bytes, header included, so it no longer depends on the held
  // picture.
  EXPECT_EQ(std::memcmp(InventorySlots[0].icon.data(), held.data(), held.size()), 0);
  EXPECT_TRUE(Logged("ResetVerb") || VerbState.held == 0) << "the pointer is let go";
}

TEST_F(InventoryTest, AnIconInSlotTwoAndItsShadow) {
  ClearInventory();
  const int16_t e = Element("KLUCZ", Icon(40, 40));
  // With slots 0 and 1 taken the item lands in slot 2. An icon is centred on x = 44 x slot + 26
  // and y = 24, here (114, 24), so 40 x 40 pixels start at (94, 4) and end at (133, 43).
  InventorySlots[0].occupied = InventorySlots[1].occupied = 1;
  AddToolToInventory(e);
  ASSERT_EQ(InventorySlots[2].occupied, 1);
  EXPECT_EQ(Strip(94, 4), 0x1000) << "the icon's top-left";
  EXPECT_EQ(Strip(133, 43), uint16_t(0x1000 + 40 * 40 - 1));
  EXPECT_EQ(Strip(93, 4), kWhite);
  EXPECT_EQ(Strip(94, 3), kWhite);
  // The shadow from (97, 7): white becomes three quarters white.
  EXPECT_EQ(Strip(134, 7), 0xBDF7) << "the shadow's top-right beside the icon";
  // The shadow has the icon's size and lies 3 pixels right and down, from (97, 7) to (136, 46).
  // Only what sticks out beside and below the icon can be seen, and the pixels just outside it
  // stay white.
  EXPECT_EQ(Strip(97, 46), 0xBDF7);
  EXPECT_EQ(Strip(136, 46), 0xBDF7);
  EXPECT_EQ(Strip(96, 46), kWhite);
  EXPECT_EQ(Strip(137, 46), kWhite);
  EXPECT_EQ(Strip(97, 47), kWhite);
  const Bytes icon = Icon(40, 40);
  EXPECT_EQ(std::memcmp(InventorySlots[2].icon.data(), icon.data(), icon.size()), 0);
}

TEST_F(InventoryTest, TheLastSlotLiesOnTheStrip) {
  ClearInventory();
  WriteVariable(0, 0);
  for (size_t s = 66; s < 83; ++s) InventorySlots[s].occupied = 1;
  AddToolToInventory(Element("FAR", Icon(40, 40)));
  ASSERT_EQ(InventorySlots[83].occupied, 1);
  EXPECT_EQ(Strip(44 * 83 + 6, 4), 0x1000);
  EXPECT_EQ(Strip(44 * 83 + 6 + 39, 43), uint16_t(0x1000 + 1599));
  // The shadow's last column is 44 x 83 + 48 = 3700, well within the strip's 3960.
  EXPECT_EQ(Strip(44 * 83 + 6 + 42, 46), 0xBDF7);
}

TEST_F(InventoryTest, DrawingAndShadowsAreCutToTheStrip) {
  // A tile of 100 x 20 makes a strip of 500 x 20: most slots lie beyond it.
  SetTile(kWhite, 100, 20);
  ClearInventory();
  ASSERT_EQ(Rd16(InventoryStrip.picture.data()), 500);
  for (size_t s = 0; s < 10; ++s) InventorySlots[s].occupied = 1;
  AddToolToInventory(Element("TALL", Icon(1, 1768)));
  ASSERT_EQ(InventorySlots[10].occupied, 1);
  // The icon's 1,768 rows are centred on y = 24, so it starts at 24 - 884 = -860. Row 860 of the
  // icon is therefore the first one on the strip and row 879 the last.
  EXPECT_EQ(Strip(44 * 10 + 26, 0), uint16_t(0x1000 + 884 - 24));
  EXPECT_EQ(Strip(44 * 10 + 26, 19), uint16_t(0x1000 + 884 - 24 + 19));
  // Slot 20 begins at 44 x 20 = 880, beyond the strip's 500 columns. The item must still be
  // stored, only without a picture on the strip.
  for (size_t s = 0; s < 20; ++s) InventorySlots[s].occupied = 1;
  AddToolToInventory(Element("BEYOND", Icon(40, 40)));
  EXPECT_EQ(InventorySlots[20].occupied, 1) << "held, though not drawn";

  // The shadow reads nothing outside the strip.
  const Bytes icon = Icon(8, 8);
  alignas(4) std::array<uint8_t, kInventoryIconBytes> out{};
  // The first two places overlap a corner of the strip by 4 x 4 pixels, the other two miss it
  // altogether. The strip is still plain white there, since the slots were only marked and not
  // drawn.
  const std::pair<int, int> places[] = {{-4, -4}, {496, 16}, {3950, 0}, {0, 40}};
  for (const auto& [x, y] : places) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    MakeIconShadow(InventoryStrip.picture.data(), int16_t(x), int16_t(y), icon.data(), out.data());
    EXPECT_EQ(Rd16(out.data()), 8);
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) {
        // A shadow pixel that falls outside the strip becomes 0, the colour key, so it is not
        // drawn.
        const bool inside = x + c >= 0 && y + r >= 0 && x + c < 500 && y + r < 20;
        EXPECT_EQ(Rd16(out.data() + 4 + 2 * (8 * r + c)), inside ? 0xBDF7 : 0) << c << "," << r;
      }
  }
}

TEST_F(InventoryTest, ShadowKeepsTheIconsHoles) {
  ClearInventory();
  std::vector<uint16_t> px = {0, 0xFFFF, 0x1234, 0};
  const Bytes icon = datakit::WritePicture16(2, 2, px);
  alignas(4) std::array<uint8_t, kInventoryIconBytes> out{};
  // The shadow takes its colour from the strip and only its shape from the icon: 0xFFFF and 0x1234
  // both give 0xBDF7, while the two zeros stay holes.
  MakeIconShadow(InventoryStrip.picture.data(), 10, 10, icon.data(), out.data());
  EXPECT_EQ(Rd16(out.data() + 4), 0);
  EXPECT_EQ(Rd16(out.data() + 6), 0xBDF7);
  EXPECT_EQ(Rd16(out.data() + 8), 0xBDF7);
  EXPECT_EQ(Rd16(out.data() + 10), 0);
}

// ---------------------------------------------------------------- element pictures

TEST_F(InventoryTest, APalettePictureBecomesSixteenBitPixels) {
  ClearInventory();
  datakit::Palette128 palette{};
  palette[1] = 0xF800;
  palette[2] = 0x07E0;
  palette[127] = 0x001F;
  // Pixel bytes are twice the colour number, so 254 picks colour 127.
  const Bytes picture = datakit::WritePicture8(2, 2, palette, {2, 4, 0, 254});
  AddToolToInventory(Element("KLUCZ.PBM", picture, 1.0f));
  ASSERT_EQ(InventorySlots[0].occupied, 1);
  const uint8_t* icon = InventorySlots[0].icon.data();
  EXPECT_EQ(Rd16(icon), 2);
  EXPECT_EQ(Rd16(icon + 2), 2);
  EXPECT_EQ(Rd16(icon + 4), 0xF800);
  EXPECT_EQ(Rd16(icon + 6), 0x07E0);
  EXPECT_EQ(Rd16(icon + 8), 0) << "palette colour 0 stays the colour key";
  EXPECT_EQ(Rd16(icon + 10), 0x001F);
  // A 2 x 2 icon centred on (26, 24) starts at (25, 23).
  EXPECT_EQ(Strip(44 * 0 + 25, 23), 0xF800);
}

TEST_F(InventoryTest, APictureTooLargeForAnItemIsAFatalErrorNamingTheElement) {
  ClearInventory();
  struct Row {
    const char* name;
    Bytes picture;
    float scale;
  };
  // The limit counts pixels, not the bytes of the source: 1,769 sixteen-bit pixels are one too
  // many, and so are 43 x 42 = 1,806 palette pixels, because they take two bytes each once
  // converted.
  const Row rows[] = {{"BIG16.BM", Icon(1, 1769), kKeepScale},
                      {"BIG8.PBM", datakit::WritePicture8(43, 42, {}, Bytes(43 * 42, 0)), 1.0f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int16_t e = Element(r.name, r.picture, r.scale);
    fake::Stdout().clear();
    const int code = ExitCodeOf([&] { AddToolToInventory(e); });
    const std::string out = fake::Stdout();
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find(r.name), std::string::npos) << out;
    // The slot must not be marked as taken before the size has been checked.
    EXPECT_TRUE(Occupied().empty());
  }
  // 1,768 pixels fit.
  AddToolToInventory(Element("FITS.BM", Icon(52, 34)));
  EXPECT_TRUE(HasInventoryItem("FITS.BM"));
}

TEST_F(InventoryTest, ClearedItemsAreNotCarriedThoughTheirNamesStay) {
  ClearInventory();
  AddToolToInventory(Element("KLUCZ", Icon(3, 3)));
  EXPECT_TRUE(HasInventoryItem("KLUCZ"));
  EXPECT_FALSE(HasInventoryItem("KLUC"));
  EXPECT_FALSE(HasInventoryItem("klucz"));
  ClearInventory();
  EXPECT_FALSE(HasInventoryItem("KLUCZ"));
  // Clearing resets only the mark and leaves the name behind, so a search has to test the mark as
  // well as the name.
  EXPECT_STREQ(InventorySlots[0].itemName, "KLUCZ");
}

// ---------------------------------------------------------------- the caption box

// A text of the small font exactly `width` pixels wide, or "" when none is found.
std::string TextOfWidth(int width) {
  // reach[w] holds a text w pixels wide once ok[w] is set. Going up from the empty text, each
  // width reached is extended by one letter until the wanted width is found.
  std::vector<std::string> reach(size_t(width) + 1);
  std::vector<bool> ok(size_t(width) + 1, false);
  ok[0] = true;
  for (int w = 0; w < width; ++w) {
    if (!ok[size_t(w)]) continue;
    for (char ch = 'A'; ch <= 'Z'; ++ch) {
      const std::string s = reach[size_t(w)] + ch;
      // The whole text is measured rather than the new letter added to w, so the result agrees
      // with the font's own spacing.
      const int n = FontTextWidth(1, s.c_str());
      if (n <= width && !ok[size_t(n)]) {
        ok[size_t(n)] = true;
        reach[size_t(n)] = s;
      }
    }
  }
  return ok[size_t(width)] ? reach[size_t(width)] : std::string();
}

TEST_F(InventoryTest, TheCaptionFadesInAndOut) {
  const std::string text = TextOfWidth(101);
  ASSERT_FALSE(text.empty());
  DisplayState.ViewX = 200;
  CaptionState.slotUnderPointer = 5;
  CreateCaption(300, text.c_str());
  EXPECT_EQ(CaptionState.width, 102);
  // Centred in the 640-pixel view: 200 + (640 - 102) / 2 = 469.
  EXPECT_EQ(CaptionState.x, 200 + (640 - 102) / 2);
  EXPECT_EQ(Rd16(CaptionState.shownPicture.data()), 102);
  EXPECT_EQ(Rd16(CaptionState.shownPicture.data() + 2), 15);
  EXPECT_EQ(CaptionState.state, 1);
  EXPECT_EQ(CaptionState.shown, 1);
  EXPECT_EQ(CaptionState.slot, 5);
  // Kept in a local, because the object is looked up again after the fade has removed the caption.
  const uint16_t id = CaptionState.objectId;
  const int16_t index = FindSprite(id);
  ASSERT_GE(index, 0);
  EXPECT_EQ(ScreenObjectList.Objects[size_t(index)].Depth, 1600);

  int calls = 0;
  // The level starts at 1 and grows by 2: after 15 calls it is 31, and the 16th call blends at 31
  // and moves to state 2. The bound of 100 stops the loop if that state is never reached.
  while (CaptionState.state != 2 && calls < 100) {
    FadeInCaption();
    ++calls;
    if (CaptionState.state == 1) {
      EXPECT_EQ(CaptionState.level, 1 + 2 * calls);
    }
  }
  EXPECT_EQ(calls, 16);
  EXPECT_EQ(CaptionState.growing, 0);
  // The last blend was at 31: the white text is almost white over the scene.
  const auto* shown = reinterpret_cast<const uint16_t*>(CaptionState.shownPicture.data() + 4);
  EXPECT_NE(std::count(shown, shown + 102 * 15, kSceneColour), 102 * 15) << "text shows";

  calls = 0;
  while (CaptionState.state != 0 && calls < 100) {
    FadeOutCaption();
    ++calls;
  }
  EXPECT_EQ(calls, 33);
  EXPECT_LT(FindSprite(id), 0) << "the object is removed";
  EXPECT_EQ(CaptionState.shown, 0);
  EXPECT_EQ(CaptionState.slot, -1);
  EXPECT_TRUE(CaptionState.shownPicture.empty());
  DisplayState.ViewX = 0;
}

TEST_F(InventoryTest, FadingOutNoCaptionDoesNothing) {
  // Counted before the first caption, so the later comparison also shows that two captions leave
  // only one object.
  const int16_t before = ScreenObjectList.Count;
  FadeOutCaption();
  FadeOutCaption();
  EXPECT_EQ(CaptionState.state, 0);
  EXPECT_EQ(CaptionState.level, 0) << "no caption: nothing fades";
  EXPECT_EQ(ScreenObjectList.Count, before);
  CreateCaption(10, "A");
  CreateCaption(20, "BB");
  EXPECT_EQ(ScreenObjectList.Count, before + 1) << "the first caption is removed";
  EXPECT_EQ(CaptionState.y, 20);
}

TEST_F(InventoryTest, AWideCaptionStartsAtTheViewsLeft) {
  DisplayState.ViewX = 100;
  const std::string text(110, 'W');
  CreateCaption(0, text.c_str());
  // Centring would give a negative offset for a text wider than 640 and cut off its beginning, so
  // the left edge is held at ViewX.
  ASSERT_GT(CaptionState.width, 640);
  EXPECT_EQ(CaptionState.x, 100);
  DisplayState.ViewX = 0;
}

}  // namespace
