// The form's picture: what each control adds, found by drawing it in two states and
// comparing the pictures, so the checks hold whatever the font's exact letters look like.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/fonts.h"
#include "launcher_fixture.h"

namespace {

using namespace launcher_test;

constexpr uint16_t kFace = 0xC618, kBlack = 0, kWhite = 0xFFFF, kGrey = 0x8410;

struct Diff {
  int32_t count = 0;
  int32_t left = kFormWidth, top = kFormHeight, right = -1, bottom = -1;  // inclusive
};

Diff Compare(const FormPicture& a, const FormPicture& b) {
  Diff d;
  for (int32_t y = 0; y < kFormHeight; ++y)
    for (int32_t x = 0; x < kFormWidth; ++x)
      if (a[size_t(y) * kFormWidth + size_t(x)] != b[size_t(y) * kFormWidth + size_t(x)]) {
        ++d.count;
        d.left = std::min(d.left, x), d.right = std::max(d.right, x);
        d.top = std::min(d.top, y), d.bottom = std::max(d.bottom, y);
      }
  return d;
}

uint16_t At(const FormPicture& p, int32_t x, int32_t y) {
  return p[size_t(y) * kFormWidth + size_t(x)];
}

int32_t Count(const FormPicture& p, const LauncherControl& c, uint16_t colour) {
  int32_t n = 0;
  for (int32_t y = c.top; y < c.top + c.height; ++y)
    for (int32_t x = c.left; x < c.left + c.width; ++x) n += At(p, x, y) == colour;
  return n;
}

class FormDrawing : public LauncherFixture {
 protected:
  void SetUp() override {
    LauncherFixture::SetUp();
    MakeKey(Dir::WithProgram, 0u, 0u);
    InitLauncherForm();
    FormCreate();
    a_ = std::make_unique<FormPicture>();
    b_ = std::make_unique<FormPicture>();
  }
  FormPicture& A() { return *a_; }
  FormPicture& B() { return *b_; }
  std::unique_ptr<FormPicture> a_, b_;
};

TEST_F(FormDrawing, FaceColourAroundTheControlsAndAPictureAtItsPlace) {
  DrawForm(A());
  // Corners of the form and the gap between the picture and the buttons.
  for (auto [x, y] : {std::pair{0, 0}, {384, 0}, {0, 199}, {384, 199}, {224, 100}, {4, 4}})
    EXPECT_EQ(At(A(), x, y), kFace) << x << "," << y;
  // The picture covers its whole rectangle with something other than the face colour.
  const LauncherControl& im = FMain.Image1;
  EXPECT_EQ(Count(A(), im, kFace), 0);
  EXPECT_NE(At(A(), im.left, im.top), At(A(), im.left, im.top + im.height - 60))
      << "the picture is not one flat colour";
  EXPECT_EQ(At(A(), im.left - 1, im.top), kFace);
  EXPECT_EQ(At(A(), im.left + im.width, im.top + im.height - 1), kFace);
}

TEST_F(FormDrawing, ButtonsHaveRaisedFramesAndPressedOnesDiffer) {
  DrawForm(A());
  const LauncherButton& b = FMain.Button1;
  const uint16_t topLeft = At(A(), b.left + 1, b.top), bottomRight = At(A(), b.left + 20, b.top + b.height - 1);
  const uint16_t inside = At(A(), b.left + 4, b.top + 4);
  EXPECT_GT(topLeft & 0x1F, inside & 0x1F) << "the top edge is lighter than the face";
  EXPECT_LT(bottomRight & 0x1F, inside & 0x1F) << "the bottom edge is darker";
  FMain.pressed = Pressed::Button1;
  FMain.pressInside = true;
  DrawForm(B());
  const Diff d = Compare(A(), B());
  EXPECT_GT(d.count, 0);
  EXPECT_GE(d.left, b.left);
  EXPECT_LE(d.right, b.left + b.width - 1);
  EXPECT_GE(d.top, b.top);
  EXPECT_LE(d.bottom, b.top + b.height - 1);
  // Dragged off, the button shows raised again.
  FMain.pressInside = false;
  DrawForm(B());
  EXPECT_EQ(Compare(A(), B()).count, 0);
}

// The letter after "&" is underlined: the only change is one row under one letter's width.
TEST_F(FormDrawing, TheAcceleratorLetterIsUnderlined) {
  struct Row {
    LauncherControl* control;
    const char* plain;
    const char* marked;
    char letter;
  };
  const Row rows[] = {{&FMain.Button1, "Start game", "&Start game", 'S'},
                      {&FMain.CheckBox1, "Run In Window", "Run In &Window", 'W'}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.marked);
    r.control->caption = r.plain;
    DrawForm(A());
    r.control->caption = r.marked;
    DrawForm(B());
    const Diff d = Compare(A(), B());
    EXPECT_EQ(d.top, d.bottom) << "one row";
    // Under the letter's body, one pixel in from each side of its glyph.
    EXPECT_EQ(d.count, FontGlyph(FontByNumber(1), uint8_t(r.letter)).Width - 2);
    EXPECT_EQ(d.count, d.right - d.left + 1);
    EXPECT_GE(d.left, r.control->left);
    EXPECT_LT(d.right, r.control->left + r.control->width);
    EXPECT_EQ(At(B(), d.left, d.top), kBlack);
  }
}

TEST_F(FormDrawing, DisabledControlsAreGrey) {
  DrawForm(A());
  EXPECT_GT(Count(A(), FMain.Button1, kBlack), 0);
  EXPECT_EQ(Count(A(), FMain.Button1, kGrey), 0);
  RemoveProgram();
  Timer1Timer();
  DrawForm(B());
  // The box's caption, right of the box (whose sunken frame has black lines of its own).
  LauncherControl box1Caption = FMain.CheckBox1;
  box1Caption.left += 17;
  box1Caption.width -= 17;
  EXPECT_GT(Count(A(), box1Caption, kBlack), 0);
  for (const LauncherControl* c : {static_cast<const LauncherControl*>(&FMain.Button1),
                                   static_cast<const LauncherControl*>(&box1Caption)}) {
    EXPECT_EQ(Count(B(), *c, kBlack), 0) << "no black text on a disabled control";
    EXPECT_GT(Count(B(), *c, kGrey), 0);
  }
  // The check box's inside goes from white to face colour.
  EXPECT_EQ(At(A(), 253, 96), kWhite);
  EXPECT_EQ(At(B(), 253, 96), kFace);
  // Cancel stays usable.
  EXPECT_GT(Count(B(), FMain.Button2, kBlack), 0);
}

TEST_F(FormDrawing, TheTickLiesInsideTheBox) {
  DrawForm(A());
  SetChecked(FMain.CheckBox1, true);
  DrawForm(B());
  const Diff d = Compare(A(), B());
  EXPECT_EQ(d.count, 21) << "the tick's pixels";
  const int32_t bx = FMain.CheckBox1.left, by = FMain.CheckBox1.top + 2;
  EXPECT_GE(d.left, bx + 2);
  EXPECT_LE(d.right, bx + 10);
  EXPECT_GE(d.top, by + 2);
  EXPECT_LE(d.bottom, by + 10);
}

TEST_F(FormDrawing, TheHiddenBoxIsNeverDrawn) {
  DrawForm(A());
  FMain.CheckBox2.checked = true;
  FMain.CheckBox2.enabled = false;
  DrawForm(B());
  EXPECT_EQ(Compare(A(), B()).count, 0);
}

// The loop presents the whole form, and again when something changed.
TEST_F(FormDrawing, TheLoopPresentsTheFormPicture) {
  Open();
  ASSERT_FALSE(fake::PresentedFrames().empty());
  const fake::PresentedFrame f = fake::PresentedFrames().back();  // a copy: the list grows
  EXPECT_EQ(f.width, kFormWidth);
  EXPECT_EQ(f.height, kFormHeight);
  DrawForm(A());
  for (int32_t y = 0; y < kFormHeight; y += 7)
    for (int32_t x = 0; x < kFormWidth; x += 5)
      ASSERT_EQ(f.At(x, y), At(A(), x, y)) << x << "," << y;
  const size_t before = fake::PresentedFrames().size();
  fake::PushMessage(Mouse(platform::MsgKind::LButtonDown, 300, 20));
  ASSERT_TRUE(LauncherPump());
  ASSERT_GT(fake::PresentedFrames().size(), before);
  EXPECT_NE(fake::PresentedFrames().back().At(240, 20), f.At(240, 20))
      << "the held button is drawn pressed";
  LauncherClose();
}

}  // namespace
