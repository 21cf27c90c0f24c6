// The film player's state and inner steps, for the tests and the benchmark.
#pragma once
#include <cstddef>
#include <cstdint>

#include "codecs/codecs.h"
#include "movie/movie.h"

inline constexpr uint8_t kMovieFileMark = 0x10;
inline constexpr uint32_t kMovieFileHeaderBytes = 4;
inline constexpr uint32_t kMoviePreRollBytes = 110272;        // codec header + coded pre-roll
inline constexpr uint32_t kMoviePreRollCodedBytes = 110248;
inline constexpr uint32_t kMoviePreRollSoundBytes = 440992;   // 2.5 s
inline constexpr uint32_t kMovieRingStart = 441000;           // first frame's sound
inline constexpr uint32_t kMovieOpeningPiece = 32768;
inline constexpr uint32_t kMoviePlayingPiece = 2048;
inline constexpr uint32_t kMovieBufferingRead = 8192;
inline constexpr uint32_t kMoviePartHeaderBytes = 20;
inline constexpr uint32_t kMovieChunkHeaderBytes = 6;
inline constexpr uint32_t kMoviePaletteWordsBytes = 512;
inline constexpr uint32_t kMoviePaletteRgbBytes = 768;
inline constexpr uint32_t kMovieOverlayHeaderBytes = 14;
inline constexpr int32_t kMovieTargetLead = 220;            // in 2,000-byte steps: 2.5 s queued
inline constexpr int32_t kMovieLateTicks = -600;            // 3 s behind: buffer and resync
inline constexpr int32_t kMovieBufferAgain = -9999;
inline constexpr uint16_t kMovieResyncCount = 1000;
inline constexpr uint32_t kMovieResyncTolerance = 16384;
inline constexpr int16_t kMovieSoundChannel = 1;

// What the player needs of each caller buffer.
inline constexpr uint32_t kMovieOverlayBytes = 409600;
inline constexpr uint32_t kMovieFramePictureBytes = 614404;  // a 640 x 480 Picture16
inline constexpr uint32_t kMovieRingBytes = 882000;           // 5 s of 44,100 Hz stereo
inline constexpr uint32_t kMovieDecodeBytes = 88200;
inline constexpr uint32_t kMovieFrameCopyBytes = 1228800;
// Credits mode's own buffers.
inline constexpr uint32_t kMovieCreditsBytes = 320000;
inline constexpr uint32_t kMovieCycleBytes = 116000;
inline constexpr uint32_t kMovieCompositeBytes = 990720;
// The end film's background picture file, read whole: up to 2 MiB of pixels (1,024 x 1,024);
// the composite keeps what of it fits the back buffer.
inline constexpr uint32_t kMovieBackgroundMaxBytes = 4 + 1024 * 1024 * 2;
inline constexpr int32_t kMovieModeScene = 0;
inline constexpr int32_t kMovieModeCredits = 2;

struct MovieState {
  uint8_t openingState = 0;  // 1..5 while opening, 0 playing
  uint8_t mode = 0;
  int32_t file = -1;
  uint32_t fileLength = 0;  // 0: no film open
  uint32_t fileRead = 0;
  MovieBuffersData buffers;

  uint16_t partCount = 0;
  uint16_t partsFinished = 0;
  uint16_t framesDecoded = 0;
  uint8_t partHeader[kMoviePartHeaderBytes] = {};

  uint32_t openingRemaining = 0;
  uint32_t readPart = 1;  // numbered from 1
  uint32_t readLength = 0;
  uint32_t readLoaded = 0;
  uint32_t decodePart = 0;  // numbered from 0: the same part as readPart when decodePart + 1
  uint32_t decodeLength = 0;
  uint32_t cursor = 0;
  uint8_t whole = 0;

  int32_t frameTime = 10;
  int32_t dueTime = 0;
  uint16_t buffering = 0;

  uint16_t palette[256] = {};

  ImaStreamState sound;
  uint32_t ringWrite = 0;
  uint32_t syncMark = 0;

  uint32_t overlayLength = 0;  // bytes of the DLG file loaded
  uint32_t overlayCursor = 0;
  uint8_t overlayShowing = 0;

  uint8_t* credits = nullptr;
  uint32_t creditsLength = 0;
  uint8_t* cycle[3] = {};
  uint32_t cycleLength[3] = {};
  uint16_t* composite = nullptr;
  char error[160] = {};  // why the last -1 was answered
};
extern MovieState Movie;

uint16_t MovieFrameWidth();
uint16_t MovieFrameCount();
uint16_t MovieFps();
uint8_t MoviePaletteKind();

// The frame at the cursor (past its record length): part header, palette, video; the
// cursor ends at the audio block. end is the record's end. 1, or -1 for a damaged frame.
int32_t DecodeMovieFrame(uint32_t end);
void DrawMovieOverlays();
// Queues the audio block at the cursor; -1 for a damaged block.
int32_t StreamMovieAudio(uint32_t end);
int32_t MovieFrameDue();
int32_t ReadMoviePartHeader();
int32_t ReadMovieData(uint32_t offset, uint32_t count);
// Why the last -1 was answered.
const char* MovieFailure();
