// The I/O error box: its texts and buttons, the answers, the end of the program on Cancel,
// and no box off the main thread.
#include <cstring>
#include <functional>
#include <thread>

#include "audio/sound.h"
#include "common/process_exit.h"
#include "files_fixture.h"
#include "platform/process.h"

using platform::BoxAnswer;
using platform::BoxButtons;
using Strings = std::vector<std::string>;

namespace {

// Gives back the matched prefix, not the whole entry, in the order of the log: "SetInputActive 0"
// comes out as "SetInputActive" when that is what was asked for. Arguments therefore count only
// where the wanted prefix spells them out, and an entry that begins with two of the prefixes is
// listed twice.
Strings TraceOf(const Strings& wanted) {
  Strings out;
  for (const std::string& e : platform::TraceLog())
    for (const std::string& w : wanted)
      if (e.rfind(w, 0) == 0) out.push_back(w);
  return out;
}

}  // namespace

TEST_F(FilesTest, BoxTextAndButtonsByCode) {
  // Code -6 stands apart in its last line, which says "In Function:" where the others say "File:".
  // Codes -6, -7 and -9 offer no Retry.
  struct Case {
    int8_t code;
    const char* text;
    BoxButtons buttons;
  } cases[] = {
      {-1, "    >> > Read Error!  < <<    \n \nFile: NAME", BoxButtons::RetryCancel},
      {-2, "    >> > Seek Error!  < <<    \n \nFile: NAME", BoxButtons::RetryCancel},
      {-3, "    >> > Open File Error!  < <<    \n \nFile: NAME", BoxButtons::RetryCancel},
      {-4, "    >> > Open Pak Error!  < <<    \n \nFile: NAME", BoxButtons::RetryCancel},
      {-5, "    >> > Close Error!  < <<    \n \nFile: NAME", BoxButtons::RetryCancel},
      {-6, "    >> > Handle Error!  < <<    \n \nIn Function: NAME", BoxButtons::OkCancel},
      {-7, "    >> > EOF Error!  < <<    \n \nFile: NAME", BoxButtons::OkCancel},
      {-8, "    >> > Write Error!  < <<    \n \nFile: NAME", BoxButtons::RetryCancel},
      {-9, "    >> > Format Data Error!  < <<    \n \nFile: NAME", BoxButtons::OkCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.code));
    char text[256];
    IoErrorText(c.code, "NAME", text);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(IoErrorButtons(c.code), c.buttons);

    // The recorded texts pile up from one box to the next, so they are emptied for the comparison
    // with a single text below.
    fake::BoxTexts().clear();
    // Ok lets IoErrorBox return 0; a Cancel here would take the path that ends the program.
    fake::QueueBoxAnswer(BoxAnswer::Ok);
    EXPECT_EQ(IoErrorBox(c.code, "NAME"), 0);
    EXPECT_EQ(fake::BoxTexts(), Strings{std::string("Vosk Quorvan: I/O Error: ") + c.text});
  }
}

TEST_F(FilesTest, BoxTextIsCutToItsBuffer) {
  const std::string name(400, 'N');
  char text[256];
  // Filled with a byte other than zero, so that the end of the string found below must have been
  // written by IoErrorText.
  std::memset(text, 'x', sizeof text);
  IoErrorText(-3, name.c_str(), text);
  // The head is 44 characters long, which leaves 255 - 44 = 211 of the 400 N's before the
  // terminator.
  const std::string head = "    >> > Open File Error!  < <<    \n \nFile: ";
  EXPECT_EQ(std::strlen(text), 255u);
  EXPECT_EQ(std::string(text), head + std::string(255 - head.size(), 'N'));
}

TEST_F(FilesTest, RetryAndOkAnswerThePausedBox) {
  struct Case {
    BoxAnswer answer;
    uint8_t result;
  } cases[] = {{BoxAnswer::Retry, 1}, {BoxAnswer::Ok, 0}};
  for (const Case& c : cases) {
    platform::TraceLog().clear();
    fake::QueueBoxAnswer(c.answer);
    EXPECT_EQ(IoErrorBox(-1, "A.PAK"), c.result);
    // ExitProcess is among the wanted prefixes though not among the expected ones: an exit would
    // lengthen the list and fail the comparison.
    EXPECT_EQ(TraceOf({"SetInputActive", "PauseAllChannels", "MessageBox", "ExitProcess"}),
              (Strings{"SetInputActive", "PauseAllChannels", "MessageBox", "SetInputActive",
                       "PauseAllChannels"}))
        << "input and sound are paused around the box and resumed after it";
    // The same log filtered with the argument included: input goes off first and on afterwards.
    EXPECT_EQ(TraceOf({"SetInputActive 0", "SetInputActive 1"}),
              (Strings{"SetInputActive 0", "SetInputActive 1"}));
    EXPECT_EQ(TimerService.paused.load(), 0u) << "the timers run again";
    EXPECT_EQ(AppState.quit.load(), 0);
  }
}

// What the game does while the player looks at the box for 200 ms: the tick and the sound
// device run on the time line as they would behind a real box.
struct WhileShown {
  // Both are differences taken across the wait, ticks in timer ticks and heard in bytes of the
  // sound.
  uint32_t ticks = 0;
  size_t heard = 0;
} whileShown;
// At namespace scope because the hook is a plain function without arguments and can capture
// nothing.
platform::AudioBufferId playingBuffer = 0;
void LookAtTheBox() {
  const uint32_t tick = CurrentTick();
  const size_t heard = fake::AudioHeard(playingBuffer).size();
  fake::Advance(200);
  // 8,820 frames at 44,100 Hz are the same 200 ms that the clock has just advanced.
  fake::AdvanceAudio(8820);
  whileShown.ticks = CurrentTick() - tick;
  whileShown.heard = fake::AudioHeard(playingBuffer).size() - heard;
}

TEST_F(FilesTest, NoTickAndNoSoundWhileTheBoxIsUpBothAfterIt) {
  ASSERT_EQ(InitTimers(nullptr), 0);
  ASSERT_EQ(InitSound(1, nullptr, 44100), 0);
  // 352,800 bytes are 8 seconds of 16-bit mono at 22,050 Hz, so the sound cannot run out during
  // the short stretches played here.
  std::vector<uint8_t> samples(44100 * 2 * 4);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7 + 1);
  const SoundRecord record{uint32_t(samples.size()), 0, uint32_t(samples.size()), samples.data()};
  ASSERT_EQ(PlaySoundRecord(1, record, 64), 0);
  playingBuffer = SoundChannels[1].buffer.load();
  ASSERT_NE(playingBuffer, 0u);
  fake::SetWhileBoxShown(&LookAtTheBox);
  for (BoxAnswer answer : {BoxAnswer::Retry, BoxAnswer::Ok}) {
    SCOPED_TRACE(int(answer));
    // Cleared so that the second answer is not judged by what the first box left behind.
    whileShown = {};
    fake::QueueBoxAnswer(answer);
    IoErrorBox(-1, "A.PAK");
    EXPECT_EQ(whileShown.ticks, 0u) << "the tick stands still while the box is up";
    EXPECT_EQ(whileShown.heard, 0u) << "nothing is mixed while the box is up";

    // New marks taken after the box has closed, so only the following 200 ms are measured: 200 / 5
    // = 40 ticks, and 4,410 frames of 2 bytes = 8,820 bytes.
    const uint32_t tick = CurrentTick();
    const size_t heard = fake::AudioHeard(playingBuffer).size();
    fake::Advance(200);
    fake::AdvanceAudio(8820);
    EXPECT_EQ(CurrentTick() - tick, 40u) << "a tick every 5 ms after it";
    // 16-bit mono at 22,050 Hz: 8,820 frames of the device are 4,410 of the sound.
    EXPECT_EQ(fake::AudioHeard(playingBuffer).size() - heard, 8820u) << "the sound plays on";
  }
  // The hook would otherwise stay set for later boxes and go on asking about this test's buffer.
  fake::SetWhileBoxShown(nullptr);
  ShutdownSound();
}

TEST_F(FilesTest, CancelReleasesEverythingAndEndsTheProgram) {
  // Yes and No are not among the buttons of this box, yet they end the program just as Cancel
  // does.
  for (BoxAnswer answer : {BoxAnswer::Cancel, BoxAnswer::Yes, BoxAnswer::No}) {
    SCOPED_TRACE(int(answer));
    // The round before has shut everything down and set the quit flag, so each answer starts from
    // a fresh state.
    ResetAll();
    WritePak("A.PAK", datakit::PakLayout{});
    Write("B.TXT", "b");
    ASSERT_EQ(OpenPak("A.PAK", nullptr), 0);
    ASSERT_EQ(OpenFileSlot("B.TXT", "rb"), 0);
    // Drops what the setup logged, so that the list below holds only the steps of the shutdown.
    platform::TraceLog().clear();
    fake::QueueBoxAnswer(answer);
    EXPECT_EQ(ExitCodeOf([] { IoErrorBox(-3, "X"); }), 1);
    const Strings order = {"ShutdownSound", "CloseInput",    "CloseTimers",  "CloseDisplay",
                           "CloseAllPaks",  "CloseAllFiles", "ExitProcess 1"};
    // The list serves as both filter and expected result, so a step that is left out, repeated or
    // out of order fails.
    EXPECT_EQ(TraceOf(order), order);
    EXPECT_EQ(AppState.quit.load(), 1) << "the quit flag is set first";
    EXPECT_EQ(fake::OpenFiles(), 0u) << "archives and files are closed before the end";
  }
}

TEST_F(FilesTest, MissingNameInAnArchiveOffersRetryOrTheEnd) {
  datakit::PakLayout s;
  s.entries = {datakit::PakEntry("A.TXT", "a")};
  WritePak("A.PAK", s);
  const int32_t pak = OpenPak("A.PAK", nullptr);
  // The answers are used in turn: Retry makes the load look for the name again, which fails again,
  // and Cancel on the second box ends the program with code 1.
  fake::QueueBoxAnswer(BoxAnswer::Retry);
  fake::QueueBoxAnswer(BoxAnswer::Cancel);
  char buf[4];
  EXPECT_EQ(ExitCodeOf([&] { LoadPakFile(pak, "missing.txt", buf, sizeof buf); }), 1);
  const std::string text =
      "Vosk Quorvan: I/O Error:     >> > Open File Error!  < <<    \n \nFile: MISSING.TXT";
  // The name was asked for in lower case, but the box shows it in capitals.
  EXPECT_EQ(fake::BoxTexts(), (Strings{text, text})) << "asked again after Retry";
  EXPECT_TRUE(AllArchivesFree());
}

TEST_F(FilesTest, HandleErrorBoxNamesTheOperation) {
  fake::QueueBoxAnswer(BoxAnswer::Ok);
  char buf[4];
  // No archive has been opened in this test, so 3 is not a valid handle. After Ok the call returns
  // the error code to its caller.
  EXPECT_EQ(ReadPakFile(3, buf, 1), kIoHandle);
  EXPECT_EQ(fake::BoxTexts(),
            Strings{"Vosk Quorvan: I/O Error:     >> > Handle Error!  < <<    \n \nIn Function: "
                    "ReadPakFile"});
}

TEST_F(FilesTest, OffTheMainThreadTheBoxGivesUpAndWritesToStandardError) {
  Write("MUSIC.PMS", "ab");
  const int32_t slot = OpenFileSlot("MUSIC.PMS", "rb");
  fake::QueueBoxAnswer(BoxAnswer::Retry);  // must stay unused
  // 9 is neither of the box's results, so the 0 expected below must come from the call on the
  // thread.
  uint8_t answer = 9;
  int32_t read = 9;
  ::testing::internal::CaptureStderr();
  std::thread t([&] {
    answer = IoErrorBox(-1, "MUSIC\\TR02-22.PMS");
    char buf[8];
    // The file holds 2 bytes and 8 are asked for, which makes the read fall short and raises the
    // second error.
    read = ReadFile(slot, buf, 8);  // the sound tick's read, failing short
  });
  // The thread writes answer and read without a lock, so they may be looked at only after the
  // join; by then its error output is complete as well.
  t.join();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(read, kIoRead) << "the default hook gave up";
  EXPECT_TRUE(fake::BoxTexts().empty());
  // On standard error the message is a single line, without the arrows and line breaks of the box
  // text.
  EXPECT_NE(err.find("Read Error! File: MUSIC\\TR02-22.PMS"), std::string::npos) << err;
  EXPECT_NE(err.find("Read Error! File: MUSIC.PMS"), std::string::npos) << err;
  EXPECT_EQ(AppState.quit.load(), 0);
}
