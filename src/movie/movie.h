// The film player.
#pragma once
#include <cstdint>

int32_t PresentMovieFrame();

// The buffers a caller provides before OpenMovie and frees after CloseMovie, each with its
// size in bytes; OpenMovie refuses buffers smaller than the player needs.
struct MovieBuffersData {
  uint8_t* data = nullptr;          // the part being decoded: the arena's start
  uint32_t dataBytes = 0;           // must hold the film's largest part
  uint8_t* overlay = nullptr;       // 409,600 bytes
  uint32_t overlayBytes = 0;
  uint8_t* framePicture = nullptr;  // 614,404 bytes
  uint32_t framePictureBytes = 0;
  uint8_t* soundRing = nullptr;     // 882,000 bytes
  uint32_t soundRingBytes = 0;
  uint8_t* soundDecode = nullptr;   // 88,200 bytes
  uint32_t soundDecodeBytes = 0;
  uint8_t* frameCopy = nullptr;     // 1,228,800 bytes
  uint32_t frameCopyBytes = 0;
};
extern MovieBuffersData MovieBuffers;

// 1 when the film opened, -1 when it cannot play.
int32_t OpenMovie(const char* path, int32_t mode);
// 1 while the film runs, 0 after its last frame, -1 on a read error.
int32_t MovieStep();
int32_t CloseMovie();
