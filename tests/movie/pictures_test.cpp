// What a film draws besides its frames: subtitle overlays, the end film's credits stages,
// and the redraw of the current frame.
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <functional>

#include "datakit/picture_writer.h"
#include "graphics/primitives.h"
#include "movie/movie_fixture.h"

using namespace movie_fixture;

namespace {

// Does the same as the fixture's Step, which is protected and so out of reach of the free function
// NextFrame.
int32_t Tick() {
  fake::Advance(5);
  fake::AdvanceAudio(220);
  return MovieStep();
}

// Steps until the next frame is decoded (or the film ends); the last answer.
int32_t NextFrame() {
  // A step that closes a part ends the wait as well as one that only raises the frame count, so
  // both counters are remembered.
  const uint16_t frames = Movie.framesDecoded, parts = Movie.partsFinished;
  int32_t r = 1;
  // The opening states are stepped without moving time, so the first call after Open runs through
  // them and stops at the frame that state 5 decodes. The cap of 5000 steps keeps a stalled film
  // from hanging the test; the answer is then still 1, so 1 alone does not prove that a new frame
  // came.
  for (int i = 0; i < 5000 && r == 1 && Movie.framesDecoded == frames && Movie.partsFinished == parts; ++i)
    r = Movie.openingState != 0 ? MovieStep() : Tick();
  return r;
}

// The pixels run row by row: with x 20 and y 1 the colour lands on (20,1), (20,2) and (21,2),
// while (21,1) keeps what was there. Tests read (x, y) to see the overlay and (x + 1, y) to see
// the gap.
datakit::DlgRecord Record(uint16_t first, uint16_t last, uint16_t x, uint16_t y, uint16_t colour) {
  datakit::DlgRecord r;
  r.first = first;
  r.last = last;
  r.x = x;
  r.y = y;
  r.w = 2;
  r.h = 2;
  r.pixels = {colour, 0, colour, colour};  // the second pixel is transparent
  return r;
}

}  // namespace

TEST_F(MovieTest, OverlaysShowFromTheirFirstFrameToTheirLastInFileOrder) {
  enum Dlg { kNone, kGood, kCut };
  struct Case {
    const char* name;
    Dlg dlg;
    uint16_t soundOn, dialogOnOff;
    bool shown;
    const char* said;  // on standard error
  };
  // The third row is the special one: without sound the subtitles show even though the option is
  // off. With sound the option decides.
  const Case cases[] = {
      {"subtitles on", kGood, 1, 1, true, ""},
      {"subtitles off", kGood, 1, 0, false, ""},
      {"subtitles off, no sound", kGood, 0, 0, true, ""},
      {"no DLG file", kNone, 1, 1, false, ""},
      {"a DLG whose last record is cut", kCut, 1, 1, false,
       "Film subtitles F.DLG: overlay 1: 2 x 2 pixels run past the end of the file; the film plays without them\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppState.soundAvailable = c.soundOn;
    Options.DialogOnOff = c.dialogOnOff;
    // All cases share one scratch folder, so the subtitle file of the case before would otherwise
    // serve the case without one.
    std::remove("F.DLG");
    // A shows over frames 2 and 3; B, whose first frame is 1, comes after A in the file, so
    // it waits for a frame 1 that this part never has again.
    std::vector<uint8_t> dlg = datakit::WriteDlgFile({Record(2, 4, 20, 1, 0x1234), Record(1, 5, 30, 1, 0x4321)});
    // One byte short is enough: the last record's 2 x 2 pixels need 8 bytes and 7 are left. The
    // whole file is then refused, so record A, which is complete, must not show either.
    if (c.dlg == kCut) dlg.pop_back();
    if (c.dlg != kNone) WriteBytes("F.DLG", dlg);
    // The capture ends before the first ASSERT, so a failed opening cannot leave standard error
    // redirected.
    testing::internal::CaptureStderr();
    const int32_t opened = Open(Film({Part(16, 4, 6)}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    ASSERT_EQ(opened, 1);
    std::vector<int> drawnA, drawnB;
    for (int frame = 1; frame <= 6; ++frame) {
      // Marked afresh before each frame, so an overlay pixel left from the frame before is not
      // counted again. The film is 16 pixels wide and never paints over columns 20, 21 and 30
      // itself.
      screen.screen[1 * size_t(kBackBufferWidth) + 20] = 0x7777;
      screen.screen[1 * size_t(kBackBufferWidth) + 21] = 0x7777;
      screen.screen[1 * size_t(kBackBufferWidth) + 30] = 0x7777;
      const int32_t r = NextFrame();
      // The call that decodes the sixth and last frame also ends the film, so that frame answers 0
      // and its picture is still checked below.
      ASSERT_EQ(r, frame < 6 ? 1 : 0);
      if (Pixel(20, 1) == 0x1234) drawnA.push_back(frame);
      if (Pixel(30, 1) == 0x4321) drawnB.push_back(frame);
      EXPECT_EQ(Pixel(21, 1), 0x7777) << "colour 0 is transparent";
    }
    // Record A runs from 2 to 4 and is seen in frames 2 and 3: its last number is the first frame
    // without it.
    EXPECT_EQ(drawnA, c.shown ? std::vector<int>({2, 3}) : std::vector<int>{});
    EXPECT_EQ(drawnB, std::vector<int>{}) << "records are taken strictly in file order";
    CloseMovie();
  }
}

TEST_F(MovieTest, PresentRedrawsTheDecodedFrameForFilmsOfAnyWidth) {
  EXPECT_EQ(PresentMovieFrame(), 1) << "no film";
  for (uint16_t width : {1024, 640, 100}) {
    SCOPED_TRACE("width " + std::to_string(width));
    std::fill(screen.screen.begin(), screen.screen.end(), 0);
    ASSERT_EQ(Open(Film({Part(width, 6, 3)})), 1);
    ASSERT_EQ(NextFrame(), 1);
    ASSERT_EQ(NextFrame(), 1);
    // What the player itself drew is the reference. The screen is cleared after the copy, so only
    // the redraw can bring the pixels back.
    const std::vector<uint16_t> decoded = screen.screen;
    std::fill(screen.screen.begin(), screen.screen.end(), 0);
    EXPECT_EQ(PresentMovieFrame(), 0);
    size_t wrong = 0;
    for (uint32_t y = 0; y < 6; ++y)
      for (uint32_t x = 0; x < width; ++x) wrong += Pixel(x, y) != decoded[size_t(y) * kBackBufferWidth + x];
    EXPECT_EQ(wrong, 0u) << "the redraw reads rows of the frame's width";
    // Without a back buffer it draws nothing, and says a film is open.
    uint16_t* pixels = DisplayState.ScreenPixels;
    DisplayState.ScreenPixels = nullptr;
    EXPECT_EQ(PresentMovieFrame(), 0);
    // The next width draws into this buffer again, so the pointer must come back before the film
    // is closed.
    DisplayState.ScreenPixels = pixels;
    CloseMovie();
  }
  EXPECT_EQ(PresentMovieFrame(), 1) << "closed";
}

namespace {

// Pixel bytes are twice the palette entry they stand for. The credits' byte 2 is entry 1, 0x1111;
// the cycle pictures' bytes 4, 6 and 8 are entries 2, 3 and 4, so they show 0x2222, 0x3333 and
// 0x4444. The tests below tell the pictures apart by these colours.
void WritePictures(uint16_t backgroundW = 640, uint16_t backgroundH = 480, size_t creditsPad = 0) {
  datakit::Palette128 palette{};
  for (size_t i = 0; i < 8; ++i) palette[i] = uint16_t(0x1111 * i);
  std::vector<uint8_t> credits = datakit::WritePackedPicture8(8, 8, palette, std::vector<uint8_t>(64, 2));
  // Zeros behind the picture make the file longer without changing what it shows, for the case
  // that overfills the credits buffer.
  credits.insert(credits.end(), creditsPad, 0);
  WriteBytes("credits.pbm", credits);
  const char* names[3] = {"cykl1.bm", "cykl2.bm", "cykl3.bm"};
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> px(64, uint8_t(2 * (i + 2)));
    px[0] = 0;  // transparent
    WriteBytes(names[i], datakit::WritePicture8(8, 8, palette, px));
  }
  WriteBytes("F.BM", datakit::WritePicture16(backgroundW, backgroundH,
                                             std::vector<uint16_t>(size_t(backgroundW) * backgroundH, 0x0841)));
}

// Only a part's first frame carries a palette, so blackening entry 0 there serves the whole part.
// It is needed because the ramp's entry 0 is (0, 255, 0), which would be drawn. Indices never
// yields 0, so pixel (0,0) is the one place where the composite shows through.
datakit::AvxFilm CreditsFilm(size_t parts, size_t frames) {
  std::vector<datakit::AvxPart> ps;
  for (size_t p = 0; p < parts; ++p) {
    datakit::AvxPart part = Part(64, 4, frames, uint32_t(p * 10));
    for (auto& f : part.frames) {
      f.full = true;
      f.indices[0] = 0;  // the composite shows through here
      if (f.palette) (*f.palette)[0] = (*f.palette)[1] = (*f.palette)[2] = 0;
    }
    ps.push_back(part);
  }
  return Film(ps);
}

}  // namespace

// The background is as wide as the back buffer or any other size: what fits is used.
TEST_F(MovieTest, TheEndFilmsBackgroundIsCutToTheComposite) {
  struct Case {
    uint16_t w, h;
  } cases[] = {{640, 480}, {1024, 480}, {1024, 300}, {1100, 500}, {200, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    WritePictures(c.w, c.h);
    ASSERT_EQ(Open(CreditsFilm(20, 1), 2), 1) << "the film plays: " << MovieFailure();
    // A 1100 x 500 background fills the composite to its edges and loses the rest; a 200 x 100 one
    // covers just its corner, and everything outside must be 0. The check comes before any step,
    // since later parts draw credits and cycles over the background.
    const uint32_t rows = std::min<uint32_t>(c.h, 480), cols = std::min<uint32_t>(c.w, kBackBufferWidth);
    size_t wrong = 0;
    for (uint32_t y = 0; y < 480; ++y)
      for (uint32_t x = 0; x < kBackBufferWidth; ++x)
        wrong += Movie.composite[size_t(y) * kBackBufferWidth + x] != (y < rows && x < cols ? 0x0841 : 0);
    EXPECT_EQ(wrong, 0u);
    CloseMovie();
  }
}

// The cycle pictures leave out the pixels whose colour is 0, whichever index holds it.
TEST_F(MovieTest, TheCyclePicturesAreKeyedOnTheColourLookedUp) {
  // Writes the full set first; the loop below then replaces just the three cycle pictures, so all
  // three give the same result whichever frame is reached.
  WritePictures();
  datakit::Palette128 palette{};
  palette[0] = 0x7BEF;  // index 0 holds a colour of its own
  palette[1] = 0;       // and index 1 holds black, the key
  palette[2] = 0x2222;
  // Byte 4 is entry 2. The first two pixels, bytes 0 and 2, are entries 0 and 1, and the cycle's
  // top left corner lies at column 35, so they land at 35 and 36.
  std::vector<uint8_t> px(64, 4);
  px[0] = 0;
  px[1] = 2;
  for (const char* name : {"cykl1.bm", "cykl2.bm", "cykl3.bm"})
    WriteBytes(name, datakit::WritePicture8(8, 8, palette, px));
  ASSERT_EQ(Open(CreditsFilm(9, 1), 2), 1) << MovieFailure();
  // The film has nine parts, so one is still to play after this loop and each answer on the way is
  // 1.
  while (Movie.partsFinished < 8)  // part 7 played: its cycle is drawn
    ASSERT_EQ(NextFrame(), 1) << MovieFailure();
  EXPECT_EQ(Movie.composite[35], 0x7BEF) << "index 0 is drawn in its colour";
  EXPECT_EQ(Movie.composite[36], 0x0841) << "black is the key: the background stays";
  EXPECT_EQ(Movie.composite[37], 0x2222);
}

TEST_F(MovieTest, TheEndFilmComposesItsCreditsStages) {
  WritePictures();
  // Four frames a part take the cycle through all three pictures and back to the second, and give
  // the fade four steps.
  const size_t frames = 4;
  ASSERT_EQ(Open(CreditsFilm(20, frames), 2), 1);
  ASSERT_NE(Movie.composite, nullptr);
  EXPECT_EQ(Movie.composite[0], 0x0841) << "the background, rows ScreenPitch apart";
  EXPECT_EQ(Movie.composite[size_t(479) * kBackBufferWidth + 639], 0x0841);
  EXPECT_EQ(Movie.composite[size_t(479) * kBackBufferWidth + 640], 0);
  struct Seen {
    uint16_t part, frame, composite36, composite35, credits, screen0;
    int32_t volume;
  };
  std::vector<Seen> seen;
  int32_t r = 1;
  while (r == 1) {
    // Read before the call: the call that decodes a part's last frame also raises partsFinished,
    // and the frame would be booked to the next part.
    const uint16_t part = Movie.partsFinished;
    r = NextFrame();
    const uint32_t id = SoundChannels[1].buffer.load();
    seen.push_back({part, Movie.framesDecoded, Movie.composite[36], Movie.composite[35], Movie.composite[1],
                    Pixel(0, 0), id ? fake::AudioBuffer(id).volume : 0});
    // Twice the expected count stops a film that never ends; r is then still 1 and the assertion
    // below fails.
    if (seen.size() == 2 * 20 * frames) break;
  }
  ASSERT_EQ(r, 0) << MovieFailure();
  ASSERT_EQ(seen.size(), 20 * frames);
  for (const Seen& s : seen) {
    SCOPED_TRACE("part " + std::to_string(s.part) + " frame " + std::to_string(s.frame));
    EXPECT_EQ(s.credits, s.part >= 4 ? 0x1111 : 0x0841) << "the credits from part 4";
    if (s.part >= 7 && s.part <= 18) {
      // Frame 1 gives 0x3333, frame 2 0x4444, frame 3 0x2222 and frame 4 0x3333 again. That last
      // one is what stays after part 18.
      EXPECT_EQ(s.composite36, uint16_t(0x1111 * (2 + s.frame % 3))) << "the cycle by frames mod 3";
    } else {
      EXPECT_EQ(s.composite36, s.part < 7 ? 0x0841 : 0x3333) << "part 18's last cycle stays";
    }
    EXPECT_EQ(s.composite35, 0x0841) << "the cycle's colour 0 is transparent";
    // Index 0 of the frame: the composite behind it, but not in part 7's frames 1 to 74.
    const uint16_t behind = s.part >= 4 ? 0x1111 : 0x0841;
    // Part 7 has only four frames here, so all of them fall in the range where the composite is
    // not shown.
    EXPECT_EQ(s.screen0, s.part == 7 ? 0 : behind);
    if (s.part == 19) {
      // 80 is twice the "MusicVol" of 40 set by the fixture; the four frames give 60, 40, 20 and
      // 0.
      EXPECT_EQ(s.volume, VolumeToHundredths(80 * (4 - s.frame) / 4)) << "the fade";
    }
  }
  // The redraw: the composite, the frame over it with colour 0 left out.
  std::vector<uint16_t> decoded = screen.screen;
  std::fill(screen.screen.begin(), screen.screen.end(), 0);
  EXPECT_EQ(PresentMovieFrame(), 0);
  size_t wrong = 0;
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 1; x < 64; ++x) wrong += Pixel(x, y) != decoded[size_t(y) * kBackBufferWidth + x];
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(Pixel(0, 0), 0x1111) << "index 0 is black: the composite shows";
  EXPECT_EQ(Pixel(639, 479), 0x0841);
  EXPECT_EQ(Pixel(640, 0), 0) << "640 x 480 only";
}

// Every picture the end film and the subtitles need must fit its buffer; OpenMovie refuses
// a film whose buffers are missing or short.
TEST_F(MovieTest, OpenMovieRefusesWhatDoesNotFit) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    int32_t mode;
    const char* reason;
  };
  // Takes bytes off the recorded size only; the memory behind it stays as it is.
  auto shrink = [](uint32_t MovieBuffersData::*size, uint32_t by) { MovieBuffers.*size -= by; };
  // Most limits are missed by as little as possible: 110,271 is one byte less than the pre-roll's
  // 24-byte header and 110,248 codes, and the other buffers lose one byte each. The large
  // background has 1024 x 1025 x 2 = 2,099,200 bytes of pixels, just over 2,097,152.
  const std::vector<Case> cases = {
      {"no film", [] { std::remove("F.AVX"); }, 0, "no such film"},
      {"an empty film", [] { WriteBytes("F.AVX", {}); }, 0, "the film file is empty"},
      {"a folder of the film's name", [] { std::remove("F.AVX"); std::filesystem::create_directory("F.AVX"); }, 0,
       "the film's name is a folder"},
      {"data buffer", [&] { shrink(&MovieBuffersData::dataBytes, MovieBuffers.dataBytes - 110271); }, 0,
       "a film buffer is missing or too small"},
      {"overlay buffer", [&] { shrink(&MovieBuffersData::overlayBytes, 1); }, 0, "a film buffer is missing or too small"},
      {"frame picture", [&] { shrink(&MovieBuffersData::framePictureBytes, 1); }, 0, "a film buffer is missing or too small"},
      {"ring", [&] { shrink(&MovieBuffersData::soundRingBytes, 1); }, 0, "a film buffer is missing or too small"},
      {"decode buffer", [&] { shrink(&MovieBuffersData::soundDecodeBytes, 1); }, 0, "a film buffer is missing or too small"},
      {"frame copy", [&] { shrink(&MovieBuffersData::frameCopyBytes, 1); }, 0, "a film buffer is missing or too small"},
      {"missing frame copy", [] { MovieBuffers.frameCopy = nullptr; }, 0, "a film buffer is missing or too small"},
      {"DLG over 409,600 bytes", [] { WriteBytes("F.DLG", std::vector<uint8_t>(409601, 0)); }, 0,
       "the subtitle file does not fit its buffer"},
      {"no credits", [] { std::remove("credits.pbm"); }, 2, "a credits picture is missing"},
      {"credits over 320,000 bytes", [] { WritePictures(640, 480, 320000); }, 2,
       "a credits picture is larger than its buffer"},
      {"cycle over 116,000 bytes", [] { WriteBytes("cykl2.bm", std::vector<uint8_t>(116001, 0)); }, 2,
       "a credits picture is larger than its buffer"},
      {"background over 2 MiB", [] { WritePictures(1024, 1025); }, 2, "a credits picture is larger than its buffer"},
      {"background damaged", [] { WriteBytes("F.BM", {0x10, 0, 0x10, 0, 1, 2}); }, 2,
       "the background picture is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("F.AVX");  // a file, or the folder of a case before
    WriteBytes("F.AVX", datakit::WriteAvxFilm(Film({Part(8, 1, 1)})));
    WritePictures();
    // A subtitle file left by the oversized case would make the later cases fail for the wrong
    // reason.
    std::remove("F.DLG");
    buffers.Attach();
    // Must come after the files and buffers are put in order, since each case spoils one thing in
    // a set that would otherwise open.
    c.setUp();
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenMovie("F.AVX", c.mode), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(MovieFailure(), c.reason);
    EXPECT_EQ(MovieStep(), -1);
    EXPECT_EQ(CloseMovie(), 1);
    EXPECT_EQ(Movie.composite, nullptr) << "the credits buffers are freed";
  }
  // And the same film opens with everything in place.
  buffers.Attach();
  WritePictures();
  EXPECT_EQ(OpenMovie("F.AVX", 2), 1);
}

// Frames and overlays larger than what they are drawn into are cut to it.
TEST_F(MovieTest, FramesAndOverlaysAreCutToTheirTargets) {
  struct Case {
    const char* name;
    uint16_t rows;
    datakit::AvxVideo video;
    bool drawn;  // an RLE frame that expands past the frame picture draws nothing
  };
  const Case cases[] = {
      {"taller than the back buffer", 600, datakit::AvxVideo::Delta, true},
      {"larger than the 8-bit copy", 1300, datakit::AvxVideo::Delta, true},
      {"packed, expanding past the frame picture", 700, datakit::AvxVideo::Rle, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same pixel has the same colour in every case, so a frame left from the case before would
    // pass for one drawn by the packed film.
    std::fill(screen.screen.begin(), screen.screen.end(), 0);
    datakit::AvxPart part = Part(1024, c.rows, 1);
    part.frames[0].video = c.video;
    part.frames[0].full = true;
    // From (1022, 478) an 8 x 8 overlay has only its first 2 x 2 pixels inside the picture; the
    // other 60 must be dropped.
    datakit::DlgRecord corner = Record(1, 5, 1022, 478, 0x2222);
    corner.w = corner.h = 8;
    corner.pixels.assign(64, 0x2222);
    WriteBytes("F.DLG", datakit::WriteDlgFile({corner}));
    ASSERT_EQ(Open(Film({part})), 1);
    EXPECT_EQ(RunToEnd(), 0) << MovieFailure();
    // The packed frame that draws nothing still counts as decoded, and the film ends normally.
    EXPECT_EQ(Movie.framesDecoded, 1);
    const uint8_t last = part.frames[0].indices[size_t(479) * 1024 + 5];
    // The index here is 88, whose ramp colour (88, 167, 104) is far from the cleared screen's 0,
    // so the comparison can tell drawn from not drawn.
    EXPECT_EQ(Pixel(5, 479) == Colour(RampPalette(), last, 0), c.drawn);
    EXPECT_EQ(Pixel(1023, 479), 0x2222) << "the overlay's corner inside";
    CloseMovie();
  }
}
