// Talking heads, lip-sync, subtitles and dialogue choices on a memory screen: the mouth
// sequences, the wrapping in the real font, where a subtitle goes and in which colour, the
// portraits and their lip-sync steps, the end and the cut of a line, the choices and how
// they are pressed and picked.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/memory_screen.h"
#include "audio/effects.h"
#include "audio/sound.h"
#include "datakit/picture_writer.h"
#include "graphics/display.h"
#include "graphics/fonts.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "platform/fake/fake.h"
#include "scene/dispatch.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/talk.h"
#include "script/gameclock.h"
#include "script/executor.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "shell/input.h"
#include "shell/names.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "shell/timers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The face: 128 x 128 in kFaceColour with a transparent 10 x 10 corner at its top left,
// eyes 6 x 4 at (30, 40), mouths 8 x 3 at (50, 80), each picture in a colour of its own.
// An eye's left half is its colour, its right half kEyeRight, so mirroring shows.
constexpr uint16_t kFaceColour = 0x1111;
constexpr uint16_t kEyeRight = 0x0F0F;
constexpr uint16_t kEyeColour[3] = {0x0E00, 0x0E01, 0x0E02};
constexpr uint16_t kMouthColour[5] = {0x0A00, 0x0A01, 0x0A02, 0x0A03, 0x0A04};
constexpr int16_t kEyeX = 30, kEyeY = 40, kMouthX = 50, kMouthY = 80;
constexpr uint16_t kBackground = 0x7BEF;
// A portrait buffer is two 16-bit words, width and height, followed by 132 x 132 pixels of two
// bytes each: 4 + 17424 * 2 = 34852 bytes.
constexpr size_t kPortraitBytes = 4 + 132 * 132 * 2;

// Entry 0 of the palette is left alone and colours[i] goes to entry i + 1. The pixel bytes are
// twice the entry they name, so 2 draws colours[0], 4 draws colours[1] and 0 is the transparent
// value.
Bytes Packed(uint16_t w, uint16_t h, const std::vector<uint16_t>& colours,
             const std::vector<uint8_t>& pixels) {
  datakit::Palette128 palette{};
  for (size_t i = 0; i < colours.size(); ++i) palette[i + 1] = colours[i];
  return datakit::WritePackedPicture8(w, h, palette, pixels);
}
Bytes Plain(uint16_t w, uint16_t h, uint16_t colour) {
  return Packed(w, h, {colour}, std::vector<uint8_t>(size_t(w) * h, 2));
}

// A 2 x 2 picture for the pointer object.
const void* PointerPicture() {
  // Static, so the pointer stays valid after the return. The first two words are width and height,
  // the other four the pixels.
  alignas(4) static const uint16_t picture[2 + 4] = {2, 2, 1, 1, 1, 1};
  return picture;
}

std::string Repeat(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The fixture shared by all the tests here. It owns the memory that the global tables point into:
// the two portrait buffers, the packed face pictures and the screen. Tests therefore set globals
// directly and read results back from the sprite list and the portrait buffers.
class TalkTest : public ::testing::Test {
 protected:
  // The order matters: the global state is reset first, then the screen and options are set, and
  // the two portrait sprites are added last, because ResetTalk renews the list they live in.
  void SetUp() override {
    ResetShellGlobals();
    platform::SetTracing(false);
    ResetTalk();
    memory_.Attach(kBackground);
    Options.DialogOnOff = 1;
    Options.TalkOnOff = 1;
    Options.MusDownOnOff = 1;
    Options.MusicVol = 40;
    Options.TalkVol = 64;
    // The fifth colour differs here from the shipped 0x0001, so an outline drawn in it can be told
    // from one drawn in the first or third colour.
    SubtitleColours = {0x0001, 0xFFE0, 0x0001, 0xF7F8, 0x0002, 0xF7F8};

    right_.assign(kPortraitBytes, 0);
    left_.assign(kPortraitBytes, 0);
    GameArena.rightHead = right_.data();
    GameArena.leftHead = left_.data();
    // The portrait sprites start without a picture, and their Width stays 0 until a portrait is
    // drawn. Tests of lines that must draw nothing rely on that.
    PlayScreen.rightHead = AddSprite(nullptr, 1700, kKeepScale, 0, 0, kSceneWidth, 480, 0);
    PlayScreen.leftHead = AddSprite(nullptr, 1700, kKeepScale, 0, 0, kSceneWidth, 480, 0);
    MakeFace(2);
    Faces.count = 4;
    // Slot 3 is a copy of slot 2 and points at the same picture bytes, so two sides can be open
    // with different face numbers without a second set of pictures.
    Faces.f[3] = Faces.f[2];
  }
  // The globals hold pointers into this fixture's vectors, so they are cleared here, before the
  // members are destroyed. Sound and timers are shut down while those buffers still exist.
  void TearDown() override {
    ResetTalk();
    ShutdownSound();
    CloseTimers();
    GameArena = {};
    PlayScreen = {};
    DisplayState.ScreenPixels = nullptr;
    ResetShellGlobals();
  }
  // Also used before each test, so that nothing is carried over. The subtitle and the choices are
  // removed first, while the records that name their objects and the object list itself are still
  // filled in; renewing those records first would leave nothing to remove them by.
  static void ResetTalk() {
    ClearTextSprites();
    RemoveDialogChoices();
    Renew(TalkingHeadState);
    Renew(SubtitleState);
    Renew(DialogChoiceList);
    Renew(ScreenObjectList);
    Renew(Faces);
    Renew(DialogLines);
    Renew(MacroRunState);
    Renew(PointerSprite);
    ClickArmed = 0;
    DefaultReplyBusy = 0;
    DefaultReplyWanted = 0;
    MusicState.duckDown = 0;
    MusicState.duckUp = 0;
    for (EffectChannel& e : EffectChannelState) e = EffectChannel{};
  }

  // Face slot `slot` made of the pictures above (kept by the test).
  void MakeFace(int16_t slot) {
    // Every pixel is 2, the face colour, apart from the corner, which becomes 0 and lets the scene
    // show through. That corner tells a mirrored face from an unmirrored one.
    std::vector<uint8_t> face(128 * 128, 2);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) face[size_t(y * 128 + x)] = 0;
    // The face picture goes through the fixture's own members and is then copied into the slot,
    // while the eyes and mouths are written straight into the slot's fields.
    Keep(Packed(128, 128, {kFaceColour}, face), faceBytes_, facePicture_);
    Face& f = Faces.f[size_t(slot)];
    f = Face{};
    CopyText(f.name, "Grandma");
    f.picture = facePicture_, f.pictureBytes = faceBytes_;
    f.eyeX = kEyeX, f.eyeY = kEyeY, f.mouthX = kMouthX, f.mouthY = kMouthY;
    for (size_t i = 0; i < 3; ++i) {
      std::vector<uint8_t> eye(6 * 4);
      // Columns 0 to 2 of each row get the eye's own colour and columns 3 to 5 get kEyeRight: k =
      // 8 is column 2 of row 1 and gives 2, k = 9 is column 3 and gives 4.
      for (size_t k = 0; k < eye.size(); ++k) eye[k] = k % 6 < 3 ? 2 : 4;
      Keep(Packed(6, 4, {kEyeColour[i], kEyeRight}, eye), f.eyeBytes[i], f.eyes[i]);
    }
    for (size_t i = 0; i < 5; ++i) Keep(Plain(8, 3, kMouthColour[i]), f.mouthBytes[i], f.mouths[i]);
  }
  // Takes over the bytes and hands out their size and address. When kept_ grows, the inner vectors
  // are moved and their buffers stay where they are, so addresses given out earlier remain valid.
  // An entry must not be changed or removed while a face points at it.
  void Keep(Bytes bytes, uint32_t& size, uint8_t*& picture) {
    kept_.push_back(std::move(bytes));
    size = uint32_t(kept_.back().size());
    picture = kept_.back().data();
  }

  // Reads one pixel of a picture with a four-byte header, all values low byte first. In a portrait
  // 132 wide, pixel (5, 5) is at byte 4 + (5 * 132 + 5) * 2 = 1334. Nothing checks the range, so
  // the caller must stay inside the picture.
  static uint16_t Pixel(const uint8_t* picture, int x, int y) {
    const int w = picture[0] | picture[1] << 8;
    const uint8_t* p = picture + 4 + (size_t(y) * w + x) * 2;
    return uint16_t(p[0] | p[1] << 8);
  }
  uint16_t Portrait(char side, int x, int y) const {
    return Pixel(side == 'R' ? right_.data() : left_.data(), x, y);
  }
  // Turns a sprite id into its entry, or null when no object has that id, which is how tests see
  // that an object was removed. The pointer refers to a slot of the list, so look it up again
  // after sprites are added or removed.
  static const ScreenObject* Object(uint16_t id) {
    const int16_t i = FindSprite(id);
    return i >= 0 ? &ScreenObjectList.Objects[size_t(i)] : nullptr;
  }
  // Subtitles stand at depth 990 and choice n at 1600 + n, so counting by depth finds leftovers
  // without knowing their ids.
  static int ObjectsAtDepth(int16_t depth) {
    int n = 0;
    for (int16_t i = 0; i < ScreenObjectList.Count; ++i)
      n += ScreenObjectList.Objects[size_t(i)].Depth == depth;
    return n;
  }
  // How many pixels of a Picture16 have the colour.
  static int CountColour(const uint8_t* picture, uint16_t colour) {
    // No picture counts as no pixels, so callers need no check of their own.
    if (!picture) return 0;
    const int w = picture[0] | picture[1] << 8, h = picture[2] | picture[3] << 8;
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += Pixel(picture, x, y) == colour;
    return n;
  }
  // Copies the entries in use. The length is cut to the size of the array, so a wrong mouthLength
  // shows up as a failed comparison and not as a read past the end.
  static std::vector<uint8_t> Sequence() {
    const TalkingHeadStateData& t = TalkingHeadState;
    return {t.mouth.begin(), t.mouth.begin() + std::min<size_t>(t.mouthLength, t.mouth.size())};
  }

  MemoryScreen memory_;
  // GameArena points at these two buffers, and the portraits are drawn into them. They must not be
  // resized after SetUp.
  Bytes right_, left_;
  std::vector<Bytes> kept_;
  uint8_t* facePicture_ = nullptr;
  uint32_t faceBytes_ = 0;
};

// ---------------------------------------------------------------- mouth sequences

std::vector<uint8_t> Shapes(std::initializer_list<uint8_t> middle) {
  // Builds the expected sequence: two closed shapes, the text's own shapes, then ten closed ones.
  // A line therefore lasts 12 steps plus what its letters add, so "Ba" with 3 entries takes 15.
  std::vector<uint8_t> v = {0, 0};
  v.insert(v.end(), middle);
  v.insert(v.end(), 10, 0);
  return v;
}

// Each character adds zero, one or two entries. In "Ba" the B adds a single 0 and the a adds 4
// twice, while each of the four marks in " ,.=" adds 0 twice. Characters without a shape add
// nothing, but the opening and closing entries remain.
TEST_F(TalkTest, MouthShapesByCharacter) {
  struct Row {
    const char* text;
    std::vector<uint8_t> want;
  };
  const Row rows[] = {
      {"Ba", Shapes({0, 4, 4})},
      {"\xFA\xFB\xFF", Shapes({})},  // no shapes at all
      {"", Shapes({})},
      {" ,.=", Shapes({0, 0, 0, 0, 0, 0, 0, 0})},
      {"Io", Shapes({2, 2, 4, 4})},
      {"uD", Shapes({3, 3, 2})},
      {"kz", Shapes({1, 1})},
      {"Pm7!", Shapes({0, 0, 0, 0})},
      // The build's code page: vowels, the one-step vowels, soft consonants, the rest.
      {"\xA5\xE0", Shapes({4, 4, 4, 4})},
      {"\x8F\xA3", Shapes({4, 4})},
      {"\x88\x9D", Shapes({2, 2})},
      {"\x86\xE4\xBD", Shapes({1, 1, 1})},
      {"\xA8\x80", Shapes({0, 0, 0})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    BuildMouthSequence(r.text);
    EXPECT_EQ(Sequence(), r.want);
  }
}

// Each vowel adds two entries to the fixed 12. With 259 vowels that is 2 + 518 + 10 = 530, an
// exact fit; 258 give 528; 400 would need 812 and are cut to 530. The cut falls on the vowels,
// since the ten closing zeros must survive it.
TEST_F(TalkTest, TheMouthSequenceStaysInsideItsEntries) {
  struct Row {
    int vowels;
    uint16_t length;
  };
  const Row rows[] = {{259, 530}, {400, 530}, {258, 528}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.vowels);
    TalkingHeadStateData& t = TalkingHeadState;
    // Marker values in other fields of the same record. An entry written past the sequence's space
    // would change one of them, and the checks below compare all four.
    t.mouthPosition = 77, t.blinkRunning = 5, t.blinkStep = 6, t.duration = 2.5f;
    const std::string text(size_t(r.vowels), 'a');
    BuildMouthSequence(text.c_str());
    EXPECT_EQ(t.mouthLength, r.length);
    const std::vector<uint8_t> s = Sequence();
    EXPECT_TRUE(std::all_of(s.end() - 10, s.end(), [](uint8_t v) { return v == 0; }))
        << "the closing shapes are always there";
    EXPECT_EQ(t.mouthPosition, 77) << "nothing after the entries is written";
    EXPECT_EQ(t.blinkRunning, 5);
    EXPECT_EQ(t.blinkStep, 6);
    EXPECT_EQ(t.duration, 2.5f);
  }
}

// This builder looks at the number of characters and not at the letters. It repeats a pattern of
// ten shapes, one entry per character, with a tenth of a unit of time for each: 25 characters give
// two full rounds, five more entries and a duration of 2.5. The last entry is replaced by 0, so
// the mouth ends closed.
TEST_F(TalkTest, TheSimpleSequenceFollowsTheLength) {
  TalkingHeadStateData& t = TalkingHeadState;
  BuildMouthSequenceSimple("abcdefghijklmnopqrstuvwxy");
  EXPECT_FLOAT_EQ(t.duration, 2.5f);
  EXPECT_EQ(Sequence(), (std::vector<uint8_t>{0, 2, 4, 3, 1, 2, 4, 3, 1, 3, 0, 2, 4, 3, 1, 2, 4,
                                              3, 1, 3, 0, 2, 4, 3, 0}));

  // An empty text writes no entry, not even the closing one before the first.
  t.lipSync = 7;
  // Marker for the empty text: the closing 0 goes to the last entry, and with length 0 there is
  // none, so this first entry must keep its 9.
  t.mouth[0] = 9;
  BuildMouthSequenceSimple("");
  EXPECT_EQ(t.mouthLength, 0);
  EXPECT_EQ(t.duration, 0.0f);
  EXPECT_EQ(t.mouth[0], 9);
  EXPECT_EQ(t.lipSync, 7);

  t.mouthPosition = 77;
  BuildMouthSequenceSimple(std::string(400, 'x').c_str());
  EXPECT_EQ(t.mouthLength, 400);
  EXPECT_EQ(t.mouth[399], 0);
  // Here the entries and the time part ways: 600 characters fill only 530 entries, the last of
  // them the closing 0, while the duration still comes from all 600.
  BuildMouthSequenceSimple(std::string(600, 'x').c_str());
  EXPECT_EQ(t.mouthLength, 530);
  EXPECT_FLOAT_EQ(t.duration, 60.0f) << "the time is the whole text's";
  EXPECT_EQ(t.mouth[529], 0);
  EXPECT_EQ(t.mouthPosition, 77);
}

// ---------------------------------------------------------------- wrapping

uint16_t W(const char* text) { return FontTextWidth(0, text); }

// A line has to be narrower than the given width, so a text needs its own width plus one pixel to
// stay whole. The break drops the blank it falls on and keeps blanks inside a line. There are at
// most five lines, and text beyond them is left out.
TEST_F(TalkTest, WrappingInTheRealFont) {
  struct Row {
    const char* name;
    std::string text;
    int width;
    std::vector<std::string> lines;
  };
  // Ten words of nine letters, each ten bytes with its blank. The width of 30000 does not limit
  // them, so the break comes from the line's storage: seven words make 69 bytes, and an eighth
  // with its blank would bring the line to 80.
  const std::string tenWords = Repeat("xxxxxxxxx ", 10);
  const Row rows[] = {
      {"fits", "Hello world", W("Hello world") + 1, {"Hello world"}},
      {"exactly w breaks", "Hello world", W("Hello world"), {"Hello", "world"}},
      {"the trailing blank goes", "Hello world again", W("Hello world ") + 1,
       {"Hello world", "again"}},
      {"blanks inside stay", "a  b", W("a  b") + 1, {"a  b"}},
      {"an overlong word", "Hi Supercalifragilistic", W("Hi ") + 1, {"Hi", "", "", "", ""}},
      {"an overlong first word", "Supercalifragilistic", 20, {"", "", "", "", ""}},
      {"beyond five lines", "a a a a a b b", W("a ") + 1, {"a", "a", "a", "a", "a"}},
      {"80-byte lines", tenWords, 30000,
       {Repeat("xxxxxxxxx ", 6) + "xxxxxxxxx", "xxxxxxxxx xxxxxxxxx xxxxxxxxx"}},
      // The spacing code widens its line as the font draws it; the next line starts anew.
      {"a spacing code", "/3ab cd", W("ab cd") + 1, {"/3ab", "cd"}},
      {"empty", "", 100, {""}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WrappedText w;
    // A word too wide for an empty line is not split. It leaves that line and the ones after it
    // empty up to the fifth, so such a text still counts as five lines.
    WrapSubtitleText(int16_t(r.width), r.text.c_str(), 0, w);
    std::vector<std::string> got;
    for (int16_t i = 0; i < w.count; ++i) got.emplace_back(w.line[size_t(i)].data());
    EXPECT_EQ(got, r.lines);
    // The counting function must agree with the wrapping itself, because a block's height and
    // place depend on the number of lines.
    EXPECT_EQ(CountWrappedLines(int16_t(r.width), r.text.c_str(), 0), int16_t(r.lines.size()));
  }
  // The "spacing code" row proves something only if the code adds more than one pixel. Otherwise
  // the text would fit in W("ab cd") + 1 and not break.
  EXPECT_GT(W("/3ab cd"), W("ab cd") + 1) << "the case above needs the code measured";
}

TEST_F(TalkTest, APercentInALineIsDrawnAsItStands) {
  const char* text = "100% sure %s %d";
  EXPECT_EQ(CountWrappedLines(int16_t(W(text) + 1), text, 0), 1);
  // The width is one more than the text's own, which keeps it on one line. Letters in 0x5555 and
  // an outline in 0x0001 let the letter pixels be counted apart.
  RenderTextSpriteAlt(10, 10, int16_t(W(text) + 1), 0x0001, 0x5555, text, 0);
  ASSERT_NE(SubtitleState.picture, nullptr);
  // The same text drawn plainly gives as many letter pixels.
  std::vector<uint16_t> plain(size_t(W(text) + 1) * 25, 0);
  // Draws the text into a separate buffer, 25 rows high like one line of font 0. If the percent
  // signs were read as format codes, the subtitle would hold other letters and the two counts
  // would differ.
  DrawFontText(0, 0, 0x0001, 0x5555, uint16_t(W(text) + 1), 0, text, plain.data(), 25);
  const int want = int(std::count(plain.begin(), plain.end(), uint16_t(0x5555)));
  EXPECT_GT(want, 0);
  EXPECT_EQ(CountColour(SubtitleState.picture, 0x5555), want);
}

// ---------------------------------------------------------------- subtitles

TEST_F(TalkTest, PortraitSubtitlePlacesAndColours) {
  // x is the middle of the block and y its top. The two faces and the four flags of the portraits
  // decide the colour.
  struct Row {
    const char* name;
    int32_t view;
    int16_t x, y, width;
    const char* text;
    int16_t leftFace, rightFace;
    uint8_t lineLeft, heroLeft, lineRight, heroRight;
    int16_t wantX, wantY;
    uint16_t colour;
  };
  // One colour for each portrait and one for the hero. The hero's is used when a side has both its
  // line flag and its hero flag set; either flag alone leaves the portrait's colour. A side
  // without a face (-1) also gets the hero's.
  const uint16_t kLeft = 0xAE1C, kRight = 0xFC88, kHero = 0xFFFF;
  const int16_t kTwoLines = int16_t(W("a ") + 1);
  // The left edge is x - width / 2, held within the view: 400 - 100 = 300 inside, ViewX + 1 = 101
  // at the left, and 100 + 640 - 200 - 1 = 539 at the right. The top is held between 1 and 455 for
  // one line; each further line lowers that limit by 24, so two lines stop at 431.
  const Row rows[] = {
      {"at the view's left edge", 100, 100, 140, 200, "Hi", 2, 3, 0, 0, 0, 0, 101, 140, kLeft},
      {"past the right edge", 100, 740, 140, 200, "Hi", 2, 3, 0, 0, 0, 0, 539, 140, kRight},
      {"inside", 0, 400, 140, 200, "Hi", 2, 3, 0, 0, 0, 0, 300, 140, kRight},
      {"above the screen", 0, 400, -5, 200, "Hi", 2, 3, 0, 0, 0, 0, 300, 1, kRight},
      {"too low", 0, 400, 470, 200, "Hi", 2, 3, 0, 0, 0, 0, 300, 455, kRight},
      {"too low, two lines", 0, 400, 470, kTwoLines, "a b", 2, 3, 0, 0, 0, 0,
       int16_t(400 - kTwoLines / 2), 431, kRight},
      {"the hero on the left", 0, 0, 140, 200, "Hi", 2, 3, 1, 1, 0, 0, 1, 140, kHero},
      {"the hero on the right", 0, 640, 140, 200, "Hi", 2, 3, 0, 0, 1, 1, 439, 140, kHero},
      {"a portrait line alone", 0, 0, 140, 200, "Hi", 2, 3, 1, 0, 0, 0, 1, 140, kLeft},
      {"a hero's face alone", 0, 0, 140, 200, "Hi", 2, 3, 0, 1, 0, 0, 1, 140, kLeft},
      {"no face", 0, 0, 140, 200, "Hi", -1, 3, 0, 0, 0, 0, 1, 140, kHero},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    DisplayState.ViewX = r.view;
    TalkingHeadStateData& t = TalkingHeadState;
    t.left.face = r.leftFace, t.right.face = r.rightFace;
    t.portraitLineLeft = r.lineLeft, t.heroFaceLeft = r.heroLeft;
    t.portraitLineRight = r.lineRight, t.heroFaceRight = r.heroRight;
    // Cleared for each row, so the 1 seen afterwards comes from this row's call.
    MusicState.duckDown = 0;
    ShowSubtitle(r.x, r.y, r.width, r.text);
    EXPECT_EQ(MusicState.duckDown, 1);
    const ScreenObject* o = Object(SubtitleState.objectId);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->X, r.wantX);
    EXPECT_EQ(o->Y, r.wantY);
    EXPECT_EQ(o->Depth, 990);
    EXPECT_GT(CountColour(SubtitleState.picture, r.colour), 0);
    // The other two speaker colours must be absent, which shows that the letters were drawn in one
    // colour and not merely that the right one occurs somewhere.
    for (uint16_t other : {kLeft, kRight, kHero})
      if (other != r.colour) {
        EXPECT_EQ(CountColour(SubtitleState.picture, other), 0) << other;
      }
    EXPECT_GT(CountColour(SubtitleState.picture, 0x0002), 0) << "the fifth colour outlines";
  }
}

TEST_F(TalkTest, SubtitlesOffStillDuckTheMusic) {
  Options.DialogOnOff = 0;
  ShowSubtitle(300, 140, 200, "Hi");
  EXPECT_EQ(MusicState.duckDown, 1);
  EXPECT_EQ(SubtitleState.picture, nullptr);
  ShowSubtitlePlain(300, 140, 200, "Hi");
  EXPECT_EQ(SubtitleState.picture, nullptr);
}

// Here y is the point the block stands on, not its top, so the top is y less 24 for each line.
TEST_F(TalkTest, PlainSubtitleStandsOnItsPoint) {
  struct Row {
    const char* name;
    int16_t x, y, width;
    const char* text;
    int16_t wantX, wantY;
  };
  const int16_t kTwoLines = int16_t(W("a ") + 1);
  // One line at y 200 starts at 200 - 24 = 176 and two lines at 200 - 48 = 152. A y of 10 would
  // give -14 and is held at 1; a y of 500 would give 476 and is held at 455. Sideways, 10 - 100 is
  // held at 1.
  const Row rows[] = {
      {"stands on y", 300, 200, 200, "Hi", 200, 176},
      {"two lines", 300, 200, kTwoLines, "a b", int16_t(300 - kTwoLines / 2), 152},
      {"above the screen", 300, 10, 200, "Hi", 200, 1},
      {"below the screen", 300, 500, 200, "Hi", 200, 455},
      {"held inside the view", 10, 200, 200, "Hi", 1, 176},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ShowSubtitlePlain(r.x, r.y, r.width, r.text);
    const ScreenObject* o = Object(SubtitleState.objectId);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->X, r.wantX);
    EXPECT_EQ(o->Y, r.wantY);
    EXPECT_GT(CountColour(SubtitleState.picture, 0xF7F8), 0) << "the sixth colour";
  }
  EXPECT_EQ(MusicState.duckDown, 0) << "no music lowered for a plain subtitle";
}

TEST_F(TalkTest, ANewSubtitleTakesTheOldOnesPlace) {
  RenderTextSpriteAlt(10, 10, 200, 1, 2, "First", 0);
  const uint16_t first = SubtitleState.objectId;
  RenderTextSpriteAlt(10, 60, 200, 1, 2, "Second", 0);
  EXPECT_EQ(ObjectsAtDepth(990), 1) << "one subtitle object";
  // The second subtitle gets an object with a new id, so an id remembered from an earlier subtitle
  // must not be used after the next one is drawn.
  EXPECT_EQ(Object(first), nullptr);
  // Set by hand, to show that clearing the subtitle also resets this flag.
  SubtitleState.textShown = 1;
  ClearTextSprites();
  EXPECT_EQ(ObjectsAtDepth(990), 0);
  EXPECT_EQ(SubtitleState.picture, nullptr);
  EXPECT_EQ(SubtitleState.textShown, 0);
}

// The height is the font's line height times the number of lines: 25 or 50 in font 0, 17 in font
// 1. Lines are drawn only 24 apart in font 0, so a block of several lines has rows to spare at its
// foot.
TEST_F(TalkTest, ASubtitleBlockIsItsLinesHigh) {
  struct Row {
    int16_t font;
    const char* text;
    int16_t width, height;
  };
  const Row rows[] = {{0, "Hi", 100, 25}, {0, "a b", int16_t(W("a ") + 1), 50}, {1, "Hi", 100, 17}};
  for (const Row& r : rows) {
    RenderTextSpriteAlt(0, 0, r.width, 1, 2, r.text, r.font);
    ASSERT_NE(SubtitleState.picture, nullptr);
    EXPECT_EQ(SubtitleState.picture[2] | SubtitleState.picture[3] << 8, r.height) << r.text;
  }
}

// The colours the program starts with, taken before any test changes them: a scene whose
// description has no colour section keeps them.
const std::array<uint16_t, 6> kShippedColours = SubtitleColours;

// Each line of a block drawn where the player sees it: centred in the block's width, the
// rows (line height - 1) apart, in the colours the program ships with.
TEST_F(TalkTest, SubtitleLinesAreCentredInTheShippedColours) {
  EXPECT_EQ(kShippedColours,
            (std::array<uint16_t, 6>{0x0001, 0xFFE0, 0x0001, 0xF7F8, 0x0001, 0xF7F8}));
  const char* text = "Hi there, Mister";
  // This is exactly the width of the first two words, and a line must be narrower than the limit,
  // so they break apart and the block has three lines.
  const int16_t w = int16_t(W("Hi there,"));  // "Hi" and "there," do not fit together
  const std::vector<std::string> lines = {"Hi", "there,", "Mister"};
  ASSERT_EQ(CountWrappedLines(w, text, 0), 3);
  struct Row {
    const char* what;
    bool plain;
    uint16_t letters;
  } rows[] = {{"plain", true, 0xF7F8}, {"the left portrait's", false, 0xAE1C}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // SetUp replaces the colours with test values, so the shipped ones are put back for this
    // comparison.
    SubtitleColours = kShippedColours;
    // With a face on the left and x at 0, the subtitle takes the left portrait's colour. The plain
    // subtitle does not use it.
    TalkingHeadState.left.face = 2;
    if (r.plain)
      ShowSubtitlePlain(320, 300, w, text);
    else
      ShowSubtitle(0, 140, w, text);
    ASSERT_NE(SubtitleState.picture, nullptr);
    const int pw = SubtitleState.picture[0] | SubtitleState.picture[1] << 8;
    const int ph = SubtitleState.picture[2] | SubtitleState.picture[3] << 8;
    ASSERT_EQ(pw, w);
    // Three lines need 3 * 25 = 75 rows. The last one starts at row 48 and ends before 73, and its
    // shadow, two rows lower, ends exactly at the foot of the block.
    ASSERT_EQ(ph, 3 * 25);
    // Each line: its shadow, the scene behind darkened at levels 10 and 6 two pixels right
    // and down, then the letters; nothing anywhere else.
    const std::vector<uint16_t> behind(size_t(pw) * size_t(ph), kBackground);
    // The expected picture starts as all zeros, so comparing every pixel also proves that nothing
    // is drawn outside the letters and their shadows.
    std::vector<uint16_t> want(size_t(pw) * size_t(ph), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
      const int16_t cx = int16_t((w - W(lines[i].c_str())) / 2), top = int16_t(24 * i);
      // The shadow is drawn before the letters so that they cover it. It is computed from the
      // scene behind, which has one colour everywhere, so the block's place on the screen does not
      // matter.
      DrawFontTextShadow(int16_t(cx + 2), int16_t(top + 2), 10, 6, uint16_t(pw), 0,
                         lines[i].c_str(), behind.data(), want.data(), uint16_t(ph));
      DrawFontText(cx, top, 0x0001, r.letters, uint16_t(pw), 0, lines[i].c_str(), want.data(),
                   uint16_t(ph));
    }
    int letterPixels = 0;
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x) {
        const uint16_t got = Pixel(SubtitleState.picture, x, y);
        const uint16_t expected = want[size_t(y * pw + x)];
        // An ASSERT, so a misplaced line stops at its first wrong pixel and does not report
        // thousands of them.
        ASSERT_EQ(got, expected) << "at " << x << "," << y;
        letterPixels += expected == r.letters;
      }
    // Two blank pictures would also be equal. This makes sure that there were letters to compare.
    EXPECT_GT(letterPixels, 100);
    ClearTextSprites();
  }
}

// ---------------------------------------------------------------- portraits

TEST_F(TalkTest, OpeningAPortrait) {
  // Expected places with ViewX at 20. The right portrait stands at 20 + 640 - 132 - 2 = 526, the
  // left one at 20 + 2 = 22. Inside the portrait the face has a margin of 2, so the eye at 30 is
  // drawn at 32; mirrored it is at 128 - 30 - 6 + 2 = 94.
  struct Row {
    const char* name;
    char side;
    uint8_t notMirrored;
    int16_t x, eyeX;
    bool mirrored;
  };
  const Row rows[] = {
      {"right", 'R', 0, 526, 32, false},
      {"left, mirrored", 'L', 0, 22, 94, true},
      {"left as stored", 'L', 1, 22, 32, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    DisplayState.ViewX = 20;
    // A pointer sprite with a picture, made anew for each row, because opening a portrait hides
    // it. It is removed at the end of the row, before the next one is added.
    PointerSprite.objectId = AddSprite(nullptr, 2000, kKeepScale, 0, 0, kSceneWidth, 480, 0);
    MoveSprite(PointerSprite.objectId, 0, 0, PointerPicture(), kKeepScale);
    StartTalkingHead(2, r.side, r.notMirrored);
    const TalkingHeadSide& s = r.side == 'R' ? TalkingHeadState.right : TalkingHeadState.left;
    EXPECT_EQ(s.face, 2);
    EXPECT_EQ(s.eyeWidth, 6);
    EXPECT_EQ(s.eyeHeight, 4);
    EXPECT_EQ(s.eyeX, r.eyeX);
    EXPECT_EQ(s.y, 2);
    const ScreenObject* o = Object(r.side == 'R' ? PlayScreen.rightHead : PlayScreen.leftHead);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->X, r.x);
    EXPECT_EQ(o->Y, 2);
    EXPECT_EQ(o->Width, 132);
    EXPECT_EQ(o->Shown, 1);
    EXPECT_EQ(Object(PointerSprite.objectId)->Shown, 0) << "the pointer goes";
    // The face hangs from (130, 130): its transparent corner shows the framed scene,
    // on the other side when mirrored.
    const int hole = r.mirrored ? 125 : 5;
    // With its margin the face covers columns 2 to 129. The transparent corner lies in columns 2
    // to 11, or in 120 to 129 when mirrored, so columns 5 and 125 swap their roles.
    const int solid = r.mirrored ? 5 : 125;
    EXPECT_NE(Portrait(r.side, hole, 5), kFaceColour);
    EXPECT_NE(Portrait(r.side, hole, 5), kBackground) << "darkened by the frame's fill";
    EXPECT_EQ(Portrait(r.side, solid, 5), kFaceColour);
    EXPECT_NE(Portrait(r.side, 66, 0), kBackground) << "the frame's light top ring";
    EXPECT_NE(Portrait(r.side, 66, 131), Portrait(r.side, 66, 0)) << "and its dark bottom one";
    RemoveSprite(PointerSprite.objectId);
  }
}

TEST_F(TalkTest, ALipSyncStepFramesTheSceneBehindThePortrait) {
  StartTalkingHead(2, 'R', 0);
  // This point lies in the face's transparent corner, so it shows the scene darkened by the frame.
  // Were a step to frame what is already on the portrait, it would grow darker each time.
  const uint16_t opened = Portrait('R', 5, 5);
  BuildMouthSequence("Ba");
  SetTalkingSide('R');
  for (int i = 0; i < 3; ++i) {
    UpdateTalkingHeads();
    EXPECT_EQ(Portrait('R', 5, 5), opened) << "step " << i << ": not the old picture darkened again";
  }
}

TEST_F(TalkTest, LipSyncDrawsTheMouthOfEachStepAndBlinksEveryHundred) {
  struct Row {
    const char* name;
    char side;
    uint8_t notMirrored;
    int eyeX, mouthX;
    uint16_t firstEyeColumn;  // the eye's leftmost column, left half unless mirrored
  };
  const Row rows[] = {
      {"right", 'R', 0, 32, 52, 0},
      {"mirrored left", 'L', 0, 94, 72, kEyeRight},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    StartTalkingHead(2, r.side, r.notMirrored);
    // With 260 vowels the sequence reaches its limit of 530 entries, so the 120 steps below stay
    // among the opening zeros and the vowels and the line does not end.
    std::string text(260, 'a');
    BuildMouthSequence(text.c_str());  // 2 zeros, then 4s
    SetTalkingSide(r.side);
    const int eyeY = kEyeY + 2, mouthY = kMouthY + 2;
    // The 120 steps cover the blink at the start and the next one at steps 100 to 104, which shows
    // that the blink repeats.
    for (int step = 0; step < 120; ++step) {
      SCOPED_TRACE(step);
      UpdateTalkingHeads();
      const uint8_t shape = step < 2 ? 0 : 4;
      EXPECT_EQ(Portrait(r.side, r.mouthX + 3, mouthY + 1), kMouthColour[shape]);
      // The eye picture drawn at each of the five blink steps: it goes up to picture 2 and back.
      // On the other steps no eye is drawn and the face's own pixels show.
      static constexpr int kBlink[5] = {0, 1, 2, 1, 0};
      const int into = step % 100;
      // A firstEyeColumn of 0 means that the blink's own colour is expected there. When mirrored,
      // the leftmost column is the eye's right half, which has the same colour in all three
      // pictures, so the picture's own colour is checked five columns further on.
      const uint16_t eye = into < 5 ? (r.firstEyeColumn ? r.firstEyeColumn : kEyeColour[kBlink[into]])
                                    : kFaceColour;
      EXPECT_EQ(Portrait(r.side, r.eyeX, eyeY), eye);
      if (into < 5 && r.firstEyeColumn) {
        EXPECT_EQ(Portrait(r.side, r.eyeX + 5, eyeY), kEyeColour[kBlink[into]]) << "mirrored";
      }
    }
    EXPECT_EQ(TalkingHeadState.mouthPosition, 120);
    // The next row opens the other side and starts from a new state, without the first side's face
    // or step count.
    Renew(TalkingHeadState);
  }
}

TEST_F(TalkTest, FacePicturesAreCutToThePortrait) {
  // A mouth far larger than the first, a tiny one, and an eye past the portrait's corner.
  Face& f = Faces.f[2];
  // Placed at (52, 82), a mouth of 200 x 200 reaches far past the 132 x 132 portrait, so drawing
  // it has to stop at the right and bottom edges.
  Keep(Plain(200, 200, kMouthColour[4]), f.mouthBytes[4], f.mouths[4]);
  Keep(Plain(2, 2, kMouthColour[0]), f.mouthBytes[0], f.mouths[0]);
  // With the margin of 2 the eye starts at (-2, 130). Two of its columns lie left of the portrait,
  // and of its four rows only 130 and 131 are inside.
  f.eyeX = -4;  // cut at the portrait's left and bottom
  f.eyeY = 128;
  StartTalkingHead(2, 'R', 0);
  BuildMouthSequence("aaaa");
  SetTalkingSide('R');
  // The entries are 0, 0, 4, 4, so the large mouth is the last one drawn.
  for (int i = 0; i < 4; ++i) UpdateTalkingHeads();
  EXPECT_EQ(Portrait('R', 131, 131), kMouthColour[4]) << "drawn to the portrait's corner";
  EXPECT_EQ(Portrait('R', kMouthX + 2, kMouthY + 2), kMouthColour[4]);
  // Back to shape 0: the tiny mouth covers only its own 2 x 2.
  BuildMouthSequence("");
  SetTalkingSide('R');
  UpdateTalkingHeads();
  EXPECT_EQ(Portrait('R', kMouthX + 2, kMouthY + 2), kMouthColour[0]);
  // The tiny mouth covers columns 52 and 53. Column 54 shows the face again, so a step restores
  // the face under a mouth and does not leave the former, larger one standing.
  EXPECT_EQ(Portrait('R', kMouthX + 4, kMouthY + 2), kFaceColour);
}

TEST_F(TalkTest, IdleBlinkDrawsTheEyeAtItsPlace) {
  // firstColumn holds the expected leftmost colour for each of the three eyes. Mirrored, it is
  // kEyeRight for all of them, so those rows check the place and the direction, not which eye was
  // drawn.
  struct Row {
    char side;
    uint8_t notMirrored;
    int eyeX;
    uint16_t firstColumn[3];
  };
  const Row rows[] = {
      {'R', 0, 32, {kEyeColour[0], kEyeColour[1], kEyeColour[2]}},
      {'L', 0, 94, {kEyeRight, kEyeRight, kEyeRight}},
      {'L', 1, 32, {kEyeColour[0], kEyeColour[1], kEyeColour[2]}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(1, r.side) + char('0' + r.notMirrored));
    DisplayState.ViewX = 8;
    StartTalkingHead(2, r.side, r.notMirrored);
    for (int16_t eye = 0; eye < 3; ++eye) {
      DrawIdleBlink(r.side, eye);
      EXPECT_EQ(Portrait(r.side, r.eyeX, kEyeY + 2), r.firstColumn[eye]);
    }
    DrawIdleBlink(r.side, 3);  // no such eye: nothing
    EXPECT_EQ(Portrait(r.side, r.eyeX, kEyeY + 2), r.firstColumn[2]);
    const ScreenObject* o = Object(r.side == 'R' ? PlayScreen.rightHead : PlayScreen.leftHead);
    // ViewX is 8, so the right portrait is expected at 8 + 640 - 132 - 2 = 514 and the left one at
    // 8 + 2 = 10.
    EXPECT_EQ(o->X, r.side == 'R' ? 514 : 10);
    EXPECT_EQ(o->Y, 2);
  }
}

TEST_F(TalkTest, StoppingAPortrait) {
  StartTalkingHead(2, 'R', 0);
  StartTalkingHead(3, 'L', 0);
  TalkingHeadState.right.blinking = 1;
  // A side other than 'R' or 'L' closes nothing here, unlike closeSide at the end of a line, where
  // another letter counts as the right.
  StopTalkingHead('X');
  EXPECT_EQ(TalkingHeadState.right.face, 2);
  EXPECT_EQ(TalkingHeadState.left.face, 3);
  StopTalkingHead('R');
  EXPECT_EQ(TalkingHeadState.right.face, -1);
  EXPECT_EQ(TalkingHeadState.right.blinking, 0);
  EXPECT_EQ(Object(PlayScreen.rightHead)->Shown, 0);
  EXPECT_EQ(Object(PlayScreen.leftHead)->Shown, 1);
}

// ---------------------------------------------------------------- the end of a line

class LineEndTest : public TalkTest {
 protected:
  // Runs after the base SetUp, which resets the global state and would undo these settings. The
  // timers are started before the sound.
  void SetUp() override {
    TalkTest::SetUp();
    AppState.soundAvailable = 1;
    Options.SFXVol = 64;
    ASSERT_EQ(InitTimers(nullptr), 0);
    ASSERT_EQ(InitSound(1, nullptr, 44100), 0);
    // Both sample records point at this one buffer. It is a member, so it still exists when
    // TearDown shuts the sound down.
    sound_.assign(88200, 0x40);
    for (size_t i = 0; i < 2; ++i)
      SceneSamples.record[i] = SoundRecord{uint32_t(sound_.size()), 0, 0, sound_.data()};
    SceneSamples.count = 2;
    // A macro waits for the line.
    MacroRunState.slot[3].run = 5;
    MacroRunState.slot[3].enabled = 0;
    // The owner is a macro slot together with its run number, 3 and 5, matching the slot set
    // above. When the line ends, that slot is enabled again and the macro goes on.
    TalkingHeadState.owner = {3, 5};
  }
  void TearDown() override {
    Renew(SceneSamples);
    TalkTest::TearDown();
  }
  // Plays a sample on each effect channel, those in `speech` marked as holding speech.
  void PlayOnAllChannels(std::initializer_list<int16_t> speech) {
    const std::span<const SoundRecord> samples(SceneSamples.record.data(), 2);
    for (int16_t c = 1; c <= 4; ++c) {
      PlayEffect(int16_t(10 + c), 0, 64, 0, samples);
      EffectChannelState[size_t(c)].fixedMark = 0;
    }
    // The marks are set after all four effects have started. Only marked channels count as speech
    // when the line ends.
    for (int16_t c : speech) EffectChannelState[size_t(c)].speechMark = 1;
  }
  // Bit c stands for channel c, so all four playing channels give 0x1E and bit 0 is unused.
  static uint32_t Playing() {
    uint32_t m = 0;
    for (int16_t c = 1; c <= 4; ++c) m |= IsChannelPlaying(c) ? 1u << c : 0u;
    return m;
  }
  // A line of the right portrait: its sequence, subtitle and side.
  void SpeakRight(const char* text) {
    // SetTalkingSide comes last because it starts the line: it sets the step count to 0 and lets
    // UpdateTalkingHeads run through the sequence built before it.
    StartTalkingHead(2, 'R', 0);
    BuildMouthSequence(text);
    ShowSubtitle(600, 140, 200, text);
    SubtitleState.textShown = 1;
    SetTalkingSide('R');
  }
  std::vector<uint8_t> sound_;
};

// "Ba" takes 15 steps, so the line is still running after 14 and everything ends on the 15th: the
// lip-sync, the subtitle, the speech and the wait of the owner.
TEST_F(LineEndTest, AtTheEndOfItsSequence) {
  struct Row {
    const char* name;
    uint8_t releaseFlag;
    uint16_t reverseStereo;
    // The marks are on channels 2 and 4, so normally 1 and 3 go on playing. With reversed stereo
    // the speech is stopped on 1 and 3 instead, and 2 and 4 remain. The marks are cleared in both
    // cases.
    uint32_t stillPlaying;  // channel bits
  };
  const Row rows[] = {
      {"the owner goes on", 0, 0, (1u << 1) | (1u << 3)},
      {"a line without waiting", 1, 0, (1u << 1) | (1u << 3)},
      {"reversed stereo", 0, 1, (1u << 2) | (1u << 4)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Options.RevStereoOnOff = r.reverseStereo;
    // The row before may have enabled the macro, so it is put back to waiting. With releaseFlag
    // set it must still be waiting at the end, because such a line has no macro to wake.
    MacroRunState.slot[3].enabled = 0;
    TalkingHeadState.releaseFlag = r.releaseFlag;
    SpeakRight("Ba");
    PlayOnAllChannels({2, 4});
    ASSERT_EQ(Playing(), 0x1Eu);
    for (int i = 0; i < 14; ++i) UpdateTalkingHeads();
    EXPECT_EQ(TalkingHeadState.lipSync, 1) << "14 of 15 steps";
    EXPECT_EQ(GameClock.lipSyncRunning, 1);
    EXPECT_NE(SubtitleState.picture, nullptr);
    // Cleared just before the last step, so the 1 found afterwards belongs to the end of the line.
    MusicState.duckUp = 0;
    UpdateTalkingHeads();
    EXPECT_EQ(TalkingHeadState.lipSync, 0);
    EXPECT_EQ(GameClock.lipSyncRunning, 0) << "the line's time stops";
    EXPECT_EQ(TalkingHeadState.right.speaking, 0);
    EXPECT_EQ(SubtitleState.picture, nullptr);
    EXPECT_EQ(SubtitleState.textShown, 0);
    EXPECT_EQ(ObjectsAtDepth(990), 0);
    EXPECT_EQ(MusicState.duckUp, 1) << "the music rises again";
    EXPECT_EQ(Playing(), r.stillPlaying) << "only the speech stops";
    for (int16_t c = 1; c <= 4; ++c) EXPECT_EQ(EffectChannelState[size_t(c)].speechMark, 0);
    EXPECT_EQ(MacroRunState.slot[3].enabled, r.releaseFlag ? 0 : 1);
    EXPECT_EQ(TalkingHeadState.right.face, 2) << "the portrait stays open";
    // Stops the channels the line left playing, so that the next row starts with all four free.
    for (int16_t c = 1; c <= 4; ++c) StopChannel(c);
  }
}

TEST_F(LineEndTest, AClickCutsTheLine) {
  struct Row {
    uint32_t buttons;
    uint8_t armed;
    uint16_t talkOn;
    bool cut;
  };
  // A cut needs three things together: button bit 1, an armed click and talking switched on. Each
  // later row takes one of them away, and the last uses another button.
  const Row rows[] = {
      {1, 1, 1, true}, {0, 1, 1, false}, {1, 0, 1, false}, {1, 1, 0, false}, {2, 1, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.buttons << int(r.armed) << r.talkOn);
    SpeakRight("Hello there");
    InputState.buttons = r.buttons;
    ClickArmed = r.armed;
    Options.TalkOnOff = r.talkOn;
    UpdateTalkingHeads();
    EXPECT_EQ(TalkingHeadState.lipSync, r.cut ? 0 : 1);
    EXPECT_EQ(ClickArmed, r.cut ? 0 : r.armed) << "a cut uses the click up";
    InputState.buttons = 0;
  }
}

// The cut clears ClickArmed, so a button that stays down does not skip the following lines as
// well. The second "Hi" has the same 15 entries as "Ba": one for the H, two for the i and the
// fixed 12.
TEST_F(LineEndTest, AHeldButtonCutsOneLine) {
  InputState.buttons = 1;
  ClickArmed = 1;
  SpeakRight("Hi");
  UpdateTalkingHeads();
  ASSERT_EQ(TalkingHeadState.lipSync, 0);
  SpeakRight("Hi");  // the button is still down: the next line plays out
  for (int i = 0; i < 14; ++i) {
    UpdateTalkingHeads();
    ASSERT_EQ(TalkingHeadState.lipSync, 1) << i;
  }
  UpdateTalkingHeads();
  EXPECT_EQ(TalkingHeadState.lipSync, 0) << "its 15 steps";
}

TEST_F(LineEndTest, NoFaceEndsTheLineAtOnce) {
  // With releaseFlag at 0 the waiting macro is to be woken. This matters when the line cannot be
  // shown, since the macro would otherwise wait for good.
  TalkingHeadState.releaseFlag = 0;
  BuildMouthSequence("Hello there");
  SetTalkingSide('L');  // nothing opened on the left
  UpdateTalkingHeads();
  EXPECT_EQ(TalkingHeadState.lipSync, 0);
  EXPECT_EQ(TalkingHeadState.mouthPosition, 0) << "no lip-sync step";
  EXPECT_EQ(MacroRunState.slot[3].enabled, 1);
  EXPECT_EQ(Object(PlayScreen.leftHead)->Width, 0) << "nothing drawn";
}

TEST_F(LineEndTest, ATextOnlyLineCountsItsSequenceUnseen) {
  BuildMouthSequence("Ba");
  SetTalkingSide('L');
  // Set after SetTalkingSide, which clears it. Without it the missing face would end the line on
  // the first step; with it the 15 steps are counted but nothing is drawn.
  TalkingHeadState.textOnly = 1;
  for (int i = 0; i < 14; ++i) UpdateTalkingHeads();
  EXPECT_EQ(TalkingHeadState.lipSync, 1);
  EXPECT_EQ(Object(PlayScreen.leftHead)->Width, 0);
  UpdateTalkingHeads();
  EXPECT_EQ(TalkingHeadState.lipSync, 0);
}

// Two independent ways to close a portrait at the end of a line. A busy default reply closes the
// side that has the hero's flag and leaves the flag set. A closeAfterLine request closes the side
// it names, 'L' for the left and anything else for the right, and clears that side's hero flag.
TEST_F(LineEndTest, PortraitsThatCloseAfterTheLine) {
  struct Row {
    const char* name;
    uint8_t replyBusy, heroLeft, heroRight, closeAfter;
    char closeSide;
    int16_t leftFace, rightFace;
    uint8_t heroLeftAfter, heroRightAfter;
  };
  const Row rows[] = {
      {"the reply on the left", 1, 1, 0, 0, 0, -1, 2, 1, 0},
      {"the reply on the right", 1, 0, 1, 0, 0, 3, -1, 0, 1},
      {"the request for the left", 0, 1, 1, 1, 'L', -1, 2, 0, 1},
      {"the request for the right", 0, 1, 1, 1, 'R', 3, -1, 1, 0},
      {"any other side is the right", 0, 1, 1, 1, 'X', 3, -1, 1, 0},
      {"both", 1, 1, 0, 1, 'R', -1, -1, 1, 0},
      {"neither", 0, 1, 1, 0, 'L', 3, 2, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SpeakRight("Ba");
    // Opening the left portrait while the right one speaks does not disturb the line, which still
    // ends on its 15th step.
    StartTalkingHead(3, 'L', 0);
    TalkingHeadStateData& t = TalkingHeadState;
    DefaultReplyBusy = r.replyBusy;
    // Set in every row, to show that it is cleared only together with a busy reply. The busy flag
    // and the request are 0 after every line.
    DefaultReplyWanted = 1;
    t.heroFaceLeft = r.heroLeft, t.heroFaceRight = r.heroRight;
    t.closeAfterLine = r.closeAfter, t.closeSide = r.closeSide;
    for (int i = 0; i < 14; ++i) UpdateTalkingHeads();
    EXPECT_EQ(t.right.face, 2) << "nothing closes while the line runs";
    EXPECT_EQ(t.left.face, 3);
    UpdateTalkingHeads();
    EXPECT_EQ(t.left.face, r.leftFace);
    EXPECT_EQ(t.right.face, r.rightFace);
    EXPECT_EQ(t.heroFaceLeft, r.heroLeftAfter);
    EXPECT_EQ(t.heroFaceRight, r.heroRightAfter);
    EXPECT_EQ(t.closeAfterLine, 0);
    EXPECT_EQ(DefaultReplyBusy, 0);
    EXPECT_EQ(DefaultReplyWanted, r.replyBusy ? 0 : 1);
  }
}

TEST_F(TalkTest, SettingTheSpeakingSide) {
  TalkingHeadStateData& t = TalkingHeadState;
  // Leftovers of an earlier line. Each of them must be gone after SetTalkingSide, or the new line
  // would start in the middle of its sequence or of a blink, or stay unseen.
  t.mouthPosition = 9, t.blinkRunning = 1, t.blinkStep = 3, t.textOnly = 1;
  GameClock.speechClock = 40;
  GameClock.lipSyncRunning = 0;
  SetTalkingSide('R');
  EXPECT_EQ(t.speakingSide, 'R');
  EXPECT_EQ(t.lipSync, 1);
  EXPECT_EQ(t.mouthPosition, 0);
  EXPECT_EQ(t.blinkRunning, 0);
  EXPECT_EQ(t.blinkStep, 0);
  EXPECT_EQ(t.textOnly, 0);
  EXPECT_EQ(GameClock.speechClock, 0) << "the line's time starts again";
  EXPECT_EQ(GameClock.lipSyncRunning, 1) << "and the game tick counts it";
  EXPECT_EQ(t.right.speaking, 1);
  EXPECT_EQ(t.left.speaking, 0);
  SetTalkingSide('L');
  EXPECT_EQ(t.left.speaking, 1);
}

// ---------------------------------------------------------------- choices

class ChoiceTest : public TalkTest {
 protected:
  void SetUp() override {
    TalkTest::SetUp();
    // Lines 0 .. 11: their text widths differ, lines 1 and 3 are as wide as each other.
    const char* texts[] = {"Longest line here", "Mid", "Short", "Mid", "Longer one",
                           "L5", "L6", "L7", "L8", "L9", "L10", "L11"};
    for (size_t i = 0; i < std::size(texts); ++i) CopyText(DialogLines.l[i].text, texts[i]);
    DialogLines.count = int16_t(std::size(texts));
  }
  // The offsets in the order of display. An offset is the line's distance from the first line
  // offered, and it is what a pick returns, so it differs from the choice's place in the list.
  static std::vector<int16_t> Offsets() {
    std::vector<int16_t> v;
    for (int16_t i = 0; i < DialogChoiceList.count; ++i) v.push_back(DialogChoiceList.c[size_t(i)].offset);
    return v;
  }
  // The pointer over choice i (its object in the hit list), the button as given.
  static void PointAt(int i, uint32_t buttons) {
    // Writes the hit list itself, so no pointer drawing is needed. With -1 the list stays empty
    // and the mouse keeps its old place, which means that nothing is hit.
    PointerHitListData& h = ScreenObjectList.PointerHitList;
    h.Count = 0;
    if (i >= 0) {
      const TextChoice& c = DialogChoiceList.c[size_t(i)];
      h.Ids[h.Count++] = c.object;
      InputState.mouseX = c.x + 3;
      InputState.mouseY = c.y + 3;
    }
    InputState.buttons = buttons;
  }
  static const uint8_t* Picture(int i) { return DialogChoiceList.c[size_t(i)].picture; }
  // Two letter colours that occur nowhere else in a choice, so counting them tells whether it was
  // drawn pressed or not.
  static constexpr uint16_t kLetter = 0x4444, kPressedLetter = 0x6666;
  static uint16_t Pick() { return PickDialogChoice(1, kLetter, 3, kPressedLetter); }
};

TEST_F(ChoiceTest, NarrowestFirstTiesInTheirOrder) {
  DisplayState.ViewX = 30;
  DialogLines.l[4].used = 1;
  ShowDialogChoices(6, 300, 0, 5, 1, kLetter);
  ASSERT_EQ(DialogChoiceList.count, 4);
  EXPECT_EQ(Offsets(), (std::vector<int16_t>{1, 3, 2, 0}));
  for (int16_t n = 0; n < 4; ++n) {
    const TextChoice& c = DialogChoiceList.c[size_t(n)];
    EXPECT_EQ(c.x, 36);
    // The rows are 24 apart although each picture is 25 high, so neighbours overlap by one row.
    // The depth rises with the row.
    EXPECT_EQ(c.y, 300 + 24 * n);
    const ScreenObject* o = Object(c.object);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Depth, 1600 + n);
    EXPECT_EQ(o->X, 36);
    EXPECT_EQ(o->Y, 300 + 24 * n);
    EXPECT_EQ(o->Shown, 1);
    const int width = c.picture[0] | c.picture[1] << 8;
    // The picture's width is the text's plus 4, rounded up to an even number.
    EXPECT_EQ(width % 2, 0);
    EXPECT_GE(width, W(c.text) + 4);
    EXPECT_EQ(c.picture[2] | c.picture[3] << 8, 25);
    EXPECT_GT(CountColour(c.picture, kLetter), 0);
  }
  EXPECT_STREQ(DialogChoiceList.c[0].text, "Mid");
  // A pressed value of 100 means that no choice is pressed. It lies beyond the indexes in use,
  // since 0 is the first choice.
  EXPECT_EQ(DialogChoiceList.pressed, 100);
}

TEST_F(ChoiceTest, EveryLineUsedShowsNothingAndPicksNothing) {
  for (int i = 0; i < 3; ++i) DialogLines.l[size_t(i)].used = 1;
  ShowDialogChoices(6, 300, 0, 3, 1, kLetter);
  EXPECT_EQ(DialogChoiceList.count, 0);
  EXPECT_EQ(ObjectsAtDepth(1600), 0);
  PointAt(-1, 0);
  EXPECT_EQ(Pick(), kNoDialogChoice);
}

TEST_F(ChoiceTest, MoreLinesThanPlacesOfferTheFirstEight) {
  DialogLines.l[0].used = 1;
  ShowDialogChoices(6, 200, 0, 12, 1, kLetter);
  EXPECT_EQ(DialogChoiceList.count, 7) << "lines 1 .. 7: line first + k takes slot k";
  for (int16_t off : Offsets()) EXPECT_LT(off, 8);
}

TEST_F(ChoiceTest, PressingDraggingOffAndReleasing) {
  ShowDialogChoices(6, 300, 0, 3, 1, kLetter);
  ASSERT_EQ(DialogChoiceList.count, 3);
  // Kept here because the pick empties the list, and the object's removal is checked by this id
  // afterwards.
  const uint16_t object = DialogChoiceList.c[1].object;

  PointAt(1, 1);
  EXPECT_EQ(Pick(), kNoDialogChoice);
  EXPECT_EQ(DialogChoiceList.pressed, 1);
  EXPECT_GT(CountColour(Picture(1), kPressedLetter), 0) << "the pressed look";
  EXPECT_EQ(CountColour(Picture(1), kLetter), 0);
  EXPECT_EQ(Pick(), kNoDialogChoice) << "held: stays pressed";
  EXPECT_EQ(DialogChoiceList.pressed, 1);

  // Moving off a pressed choice with the button down releases it, and the choice now under the
  // pointer is not pressed in its place. It takes a new press, as made below.
  PointAt(2, 1);  // dragged onto another choice
  EXPECT_EQ(Pick(), kNoDialogChoice);
  EXPECT_EQ(DialogChoiceList.pressed, 100);
  EXPECT_GT(CountColour(Picture(1), kLetter), 0);
  EXPECT_EQ(CountColour(Picture(1), kPressedLetter), 0);
  EXPECT_EQ(CountColour(Picture(2), kPressedLetter), 0) << "only a fresh press presses";

  PointAt(1, 1);
  Pick();
  ASSERT_EQ(DialogChoiceList.pressed, 1);
  // Released over the choice: a pause that keeps pumping, then the line's offset.
  static int pumps = 0;
  // The callback handed to InitTimers uses this counter without a capture, so it has to be static.
  // It is set to 0 here so that running the test again in the same process starts afresh.
  pumps = 0;
  ASSERT_EQ(InitTimers([]() -> int32_t {
              ++pumps;
              // The fake clock is moved on by the callback, one millisecond per call. The pause
              // after a release waits for that clock, so it has to keep calling the callback in
              // order to end.
              fake::Advance(1);
              return 0;
            }),
            0);
  const uint64_t before = fake::NowMs();
  PointAt(1, 0);
  EXPECT_EQ(Pick(), 2) << "\"Short\", the second narrowest";
  EXPECT_GE(fake::NowMs() - before, 200u);
  EXPECT_GT(pumps, 0);
  EXPECT_EQ(DialogChoiceList.count, 0);
  EXPECT_EQ(Object(object), nullptr);
  EXPECT_EQ(ObjectsAtDepth(1600) + ObjectsAtDepth(1601) + ObjectsAtDepth(1602), 0);
  EXPECT_EQ(Pick(), kNoDialogChoice) << "nothing left";
  CloseTimers();
}

TEST_F(ChoiceTest, ReleasingOffThePressedChoiceLetsItGo) {
  ShowDialogChoices(6, 300, 0, 3, 1, kLetter);
  PointAt(0, 1);
  Pick();
  ASSERT_EQ(DialogChoiceList.pressed, 0);
  PointAt(-1, 0);  // released beside the choices
  EXPECT_EQ(Pick(), kNoDialogChoice);
  EXPECT_EQ(DialogChoiceList.pressed, 100);
  EXPECT_EQ(CountColour(Picture(0), kPressedLetter), 0) << "drawn unpressed";
  // The press was dropped when the button came up beside the choices, so coming back with the
  // button up is not a release over a pressed choice.
  PointAt(0, 0);  // back over it with the button up
  EXPECT_EQ(Pick(), kNoDialogChoice) << "not picked without a press";
  EXPECT_EQ(DialogChoiceList.count, 3);
}

// One call handles one look at the input. It marks the choice as pressed and returns without
// waiting for the button to come up, so the caller has to call again until it gets an offset.
TEST_F(ChoiceTest, OnePickLooksOnce) {
  ShowDialogChoices(6, 300, 0, 3, 1, kLetter);
  PointAt(2, 1);
  EXPECT_EQ(Pick(), kNoDialogChoice);
  EXPECT_EQ(DialogChoiceList.pressed, 2);
  EXPECT_EQ(DialogChoiceList.count, 3);
}

// The result counts from 1, with 0 for no hit. The choices are tried in their own order, so the
// order of ids in the hit list does not matter. A choice is hit when its id is listed and the
// pointer is not left of or above its corner.
TEST_F(ChoiceTest, TheFirstHitInOrderWins) {
  ShowDialogChoices(6, 300, 0, 3, 1, kLetter);
  const auto& c = DialogChoiceList.c;
  struct Row {
    const char* name;
    std::vector<uint16_t> hits;
    int32_t x, y;
    int16_t want;
  };
  // The choices start at x 6 and at y 300, 324 and 348. A y of 400 lies below all of them and
  // still hits, because only the left and top edges are compared; the hit list decides the rest.
  const Row rows[] = {
      {"both hit", {c[1].object, c[0].object}, 40, 400, 1},
      {"only the second", {c[1].object}, 40, 400, 2},
      {"left of the choices", {c[0].object, c[1].object}, 5, 400, 0},
      {"above the second", {c[1].object}, 40, c[1].y - 1, 0},
      {"at its corner", {c[1].object}, c[1].x, c[1].y, 2},
      {"nothing under the pointer", {}, 40, 400, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    PointerHitListData& h = ScreenObjectList.PointerHitList;
    h.Count = uint16_t(r.hits.size());
    std::copy(r.hits.begin(), r.hits.end(), h.Ids.begin());
    InputState.mouseX = r.x;
    InputState.mouseY = r.y;
    EXPECT_EQ(HitTestTextSprites(DialogChoiceList.c.data(), DialogChoiceList.count), r.want);
  }
}

TEST_F(ChoiceTest, APercentInAChoiceIsDrawnAsItStands) {
  const char* text = "50% %s %d";
  CopyText(DialogLines.l[0].text, text);
  ShowDialogChoices(6, 300, 0, 1, 1, kLetter);
  ASSERT_EQ(DialogChoiceList.count, 1);
  const int width = Picture(0)[0] | Picture(0)[1] << 8;
  // Adding 1 before halving rounds up to an even width: a text of 51 pixels needs 55 and gets 56,
  // one of 50 needs 54 and keeps it.
  EXPECT_EQ(width, (W(text) + 4 + 1) / 2 * 2) << "measured as it stands";
  std::vector<uint16_t> plain(size_t(width) * 25, 0);
  DrawFontText(0, 0, 1, kLetter, uint16_t(width), 0, text, plain.data(), 25);
  const int want = int(std::count(plain.begin(), plain.end(), kLetter));
  EXPECT_GT(want, 0);
  // The same number of letter pixels as in the plain drawing shows that the text was not read as a
  // format. The pressed drawing is compared with the same count below.
  EXPECT_EQ(CountColour(Picture(0), kLetter), want);
  PointAt(0, 1);
  Pick();
  EXPECT_EQ(CountColour(Picture(0), kPressedLetter), want) << "pressed, too";
}

TEST_F(ChoiceTest, ChoicesOfferedAgainReplaceTheOld) {
  ShowDialogChoices(6, 300, 0, 3, 1, kLetter);
  ShowDialogChoices(6, 300, 0, 2, 1, kLetter);
  EXPECT_EQ(DialogChoiceList.count, 2);
  // Depth 1602 belonged to the third choice of the first call. The second call offers only two, so
  // an object still there would be a leftover that the new list no longer knows.
  EXPECT_EQ(ObjectsAtDepth(1602), 0);
}

}  // namespace
