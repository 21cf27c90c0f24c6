// The pause menu, the game and audio option windows, the about box and the quit question of
// a game, all on the window toolkit.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Runs the pause menu until the player resumes, starts a new game (MenuAnswers.newGame) or
// loads a save (MenuAnswers.load).
void PauseMenu();
// Asks whether to quit: on the first yes in a game run it sets quit asked and quit
// confirmed now and returns; a later yes ends the program.
void QuitGame();
// Open and run their window and save the options when it is left; the caller closes it.
void GameOptionsMenu();
void AudioOptionsMenu();
// Shows the about box with its scrolling credits until its button or a cancel.
void AboutBox();

// ---------------------------------------------------------------- the about box's scroller
inline constexpr uint16_t kAboutWidth = 400;
inline constexpr uint16_t kAboutShownRows = 160;
inline constexpr uint16_t kAboutRows = 192;  // rows 160 and below: the unseen strip
inline constexpr uint16_t kAboutLineRows = 8;
inline constexpr size_t kAboutLineBytes = 41;  // longer lines are cut
inline constexpr int32_t kAboutTextBytes = 24000;
inline constexpr uint32_t kAboutPicture1Bytes = 78000, kAboutPicture2Bytes = 20000;
inline constexpr int16_t kAboutStartPause = 300;

struct AboutBoxData {
  // A Picture16: u16 400, u16 160, then 192 rows of pixels.
  std::array<uint16_t, 2 + size_t(kAboutWidth) * kAboutRows> picture{};
  std::array<uint16_t, size_t(kAboutWidth) * kAboutLineRows> lineBuffer{};
  int16_t step = 0;         // the current line's rows per line, 13 or 9
  int16_t stepCounter = 0;
  int16_t pause = 0;
  int16_t divider = 0;
  // The text and a read position of its own: the scroller runs on its timer thread, and the
  // shared text reader belongs to the main thread.
  std::array<char, kAboutTextBytes> text{};
  int32_t textLength = 0;
  int32_t readPosition = 0;
  alignas(2) std::array<uint8_t, kAboutPicture1Bytes> picture1{};
  alignas(2) std::array<uint8_t, kAboutPicture2Bytes> picture2{};
  uint16_t object = 0;
  std::atomic<uint8_t> loopRunning{0};
};
extern AboutBoxData AboutState;

uint16_t* AboutPixels();  // row 0 of the scroll picture

// The next line of the text (separators are runs of bytes below 14) into line, at most 41
// bytes and a terminator; an empty line at the end of the text.
void ReadAboutLine(const char* text, int32_t length, int32_t& position,
                   char (&line)[kAboutLineBytes + 1]);
// Draws the next line (from the start again at the end of the text) at row y of the scroll
// picture; its step: 13 for a big-font line ("=" first), 9 otherwise.
int16_t DrawAboutLine(int16_t y);
// One call of the scroller's timer slot: gated to once per game tick by the about-box
// countdown; after the start pause, one 2-row step every fifth gated call.
void AboutScrollTick();
