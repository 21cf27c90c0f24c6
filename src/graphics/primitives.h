// The 16-bit drawing primitives: rectangle copies between pixel buffers and the screen,
// pictures drawn at a place, scaled and mirrored 8-bit pictures, box-filter shrinking,
// shading, blending, the one-step fade, edge softening and the wipes to black.
//
// Pixel buffers are RGB565, a pointer with a row length (pitch) in pixels; 0 is the colour
// key. The screen is the locked back buffer (DisplayState.ScreenPixels, ScreenPitch) in
// back-buffer coordinates; the screen routines draw nothing while there is none, convert
// to and from RGB555 when DisplayState.Is555 is set, and never write outside 1024x480.
//
// Pictures are passed as the blocks they are loaded in (little-endian):
//   Picture16: u16 w, u16 h, then w x h RGB565 pixels;
//   Picture8:  u16 w, u16 h, a palette of 128 RGB565 colours at byte 4, then w x h pixel
//              bytes at byte 260, each an even byte offset into the palette.
//
// Places and sizes, unless a routine says otherwise: nothing for w <= 0 or h <= 0; a
// negative coordinate becomes 0, moving the rectangle without changing its size. Buffers
// are not clipped (their size is the caller's to respect); the screen is, and scaled and
// shrunk pictures never read outside their picture.
//
// Scale steps are 16.16 fixed point: stepFrac is the fraction in 1/65536 and stepInt the
// whole part; a negative stepInt draws mirrored with the step |stepInt| + stepFrac / 65536.
// The step counts source pixels per destination pixel.
//
// Levels run from 0 to 32 (values outside are held at the ends).
#pragma once
#include <cstdint>

// ---- screen routines: each dispatches to its RGB565 or RGB555 form by Is555

// Draws only for 0 <= x < 640 and 0 <= y < 480; the forms refuse only negative places.
void PutPixel(int16_t x, int16_t y, uint16_t colour);
void PutPixelRgb565(int16_t x, int16_t y, uint16_t colour);
void PutPixelRgb555(int16_t x, int16_t y, uint16_t colour);

// The picture opaque with its top-left at (x, y); nothing when it is null or x or y is negative.
void DrawPicture16(int16_t x, int16_t y, const void* picture);
void DrawPicture16Rgb565(int16_t x, int16_t y, const void* picture);
void DrawPicture16Rgb555(int16_t x, int16_t y, const void* picture);

// The picture opaque, each byte looked up in its palette; nothing when x or y is negative.
void DrawPicture8(int16_t x, int16_t y, const void* picture);
void DrawPicture8Rgb565(int16_t x, int16_t y, const void* picture);
void DrawPicture8Rgb555(int16_t x, int16_t y, const void* picture);

// The w x h screen rectangle at (x, y) into the buffer at (bufX, bufY).
void SaveRect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch, int16_t bufX,
              int16_t bufY, uint16_t* buf);
void SaveRectRgb565(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch, int16_t bufX,
                    int16_t bufY, uint16_t* buf);
void SaveRectRgb555(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch, int16_t bufX,
                    int16_t bufY, uint16_t* buf);

// The w x h buffer rectangle at (bufX, bufY) onto the screen at (x, y).
void RestoreRect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch, int16_t bufX,
                 int16_t bufY, const uint16_t* buf);
void RestoreRectRgb565(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch,
                       int16_t bufX, int16_t bufY, const uint16_t* buf);
void RestoreRectRgb555(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch,
                       int16_t bufX, int16_t bufY, const uint16_t* buf);

// As RestoreRect; buffer pixels 0 are not copied.
void RestoreRectKey(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch, int16_t bufX,
                    int16_t bufY, const uint16_t* buf);
void RestoreRectKeyRgb565(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch,
                          int16_t bufX, int16_t bufY, const uint16_t* buf);
void RestoreRectKeyRgb555(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch,
                          int16_t bufX, int16_t bufY, const uint16_t* buf);

// A Picture8 scaled onto the screen as ScaleSprite8Key draws it into a buffer.
void DrawScaledPicture8(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t stepFrac,
                        int16_t stepInt, int16_t srcX, int16_t srcY, const void* picture);
void DrawScaledPicture8Rgb565(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t stepFrac,
                              int16_t stepInt, int16_t srcX, int16_t srcY, const void* picture);
void DrawScaledPicture8Rgb555(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t stepFrac,
                              int16_t stepInt, int16_t srcX, int16_t srcY, const void* picture);

// ---- rectangles between buffers

void BlitRect(int16_t srcX, int16_t srcY, int16_t w, int16_t h, uint16_t srcPitch,
              const uint16_t* srcBuf, int16_t dstX, int16_t dstY, uint16_t dstPitch,
              uint16_t* dstBuf);
// Source pixels 0 are not copied.
void BlitRectKey(int16_t srcX, int16_t srcY, int16_t w, int16_t h, uint16_t srcPitch,
                 const uint16_t* srcBuf, int16_t dstX, int16_t dstY, uint16_t dstPitch,
                 uint16_t* dstBuf);
// As BlitRectKey; returns the OR of every destination pixel a non-zero source pixel
// replaced, so a non-zero result means the picture covered something drawn before.
uint16_t BlitRectKeyHit(int16_t srcX, int16_t srcY, int16_t w, int16_t h, uint16_t srcPitch,
                        const uint16_t* srcBuf, int16_t dstX, int16_t dstY, uint16_t dstPitch,
                        uint16_t* dstBuf);
void ClearRect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t pitch, uint16_t* buf);
void ClearBytes(void* buf, uint32_t count);

// ---- scaled Picture8s into a buffer
// srcX and srcY are in destination (scaled) pixels: how much of the scaled picture is cut
// off at the left and the top. Destination column k takes source column
// ((srcX + k) x step) >> 16, or ((srcX + w - 1 - k) x step) >> 16 when mirrored; row j
// takes source row ((srcY + j) x step) >> 16. Places outside the picture are not drawn.

// Opaque: every destination pixel is written, palette colour 0 included.
void ScaleSprite8(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt, int16_t srcX,
                  int16_t srcY, const void* picture, uint16_t dstPitch, int16_t dstX, int16_t dstY,
                  uint16_t* dstBuf);
// Palette colour 0 is transparent.
void ScaleSprite8Key(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt, int16_t srcX,
                     int16_t srcY, const void* picture, uint16_t dstPitch, int16_t dstX,
                     int16_t dstY, uint16_t* dstBuf);
// As ScaleSprite8Key; returns the OR of the destination pixels it replaced.
uint16_t ScaleSprite8KeyHit(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt,
                            int16_t srcX, int16_t srcY, const void* picture, uint16_t dstPitch,
                            int16_t dstX, int16_t dstY, uint16_t* dstBuf);

// ---- shrinking into a contiguous w x h buffer (pitch w)
// Destination pixel (k, j) averages the source cell of columns floor(k x step) to
// floor((k + 1) x step) - 1 and the rows likewise: each channel's sum over the cell divided
// by the number of non-zero pixels, rounded down; 0 when the cell holds none. A mirrored
// step fills each row from the right. The step is meant to be at least 1.0.
void Downscale16(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt, const void* picture,
                 uint16_t* dst);
// The same over an 8-bit picture's palette colours.
void Downscale8(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt, const void* picture,
                uint16_t* dst);

// ---- shading through ShadeTables (the two buffers may be the same)

void ShadePixel(int16_t srcX, int16_t srcY, int16_t level, uint16_t srcPitch,
                const uint16_t* srcBuf, int16_t dstX, int16_t dstY, uint16_t dstPitch,
                uint16_t* dstBuf);
void ShadeRect(int16_t srcX, int16_t srcY, int16_t w, int16_t h, int16_t level,
               uint16_t srcPitch, const uint16_t* srcBuf, int16_t dstX, int16_t dstY,
               uint16_t dstPitch, uint16_t* dstBuf);
// Source pixels 0 are neither shaded nor stored.
void ShadeRectKey(int16_t srcX, int16_t srcY, int16_t w, int16_t h, int16_t level,
                  uint16_t srcPitch, const uint16_t* srcBuf, int16_t dstX, int16_t dstY,
                  uint16_t dstPitch, uint16_t* dstBuf);
// Shades the buffer pixels under every non-zero pixel byte of the picture placed at (x, y);
// the byte is tested, not its colour.
void ShadowPicture8(const void* picture, int16_t level, int16_t x, int16_t y, uint16_t pitch,
                    uint16_t* buf);

// ---- blending through BlendTables (level 0 keeps the destination, 32 gives the source)

// Into a contiguous buffer of the picture's size; source pixels 0 are skipped.
void BlendPicture16(int16_t level, const void* picture, uint16_t* dst);
// The same for a Picture8; palette colour 0 is skipped.
void BlendPicture8(int16_t level, const void* picture, uint16_t* dst);
// One colour into a contiguous buffer of the picture's size, each pixel at the level given
// by the blue channel (0 to 31) of the picture pixel's palette colour.
void BlendMaskColour(uint16_t colour, const void* picture, uint16_t* dst);
// A colour at one level into every non-zero pixel of a w x h rectangle starting at first.
void TintRect(uint16_t colour, int16_t level, int16_t w, int16_t h, uint16_t pitch,
              uint16_t* first);

// ---- other

// Moves every pixel of a Picture16 one step towards the same pixel of a target Picture16
// of the same size: red and blue by one unit, green by up to two; 32 calls reach the target.
void FadeStep(const void* target, void* picture);

// Softens the destination pixels along the transparent edges of a w x h sprite (contiguous
// pixels, pitch w) drawn at (dstX, dstY); nothing unless w > 4 and h > 4.
void SoftenEdges(int16_t w, int16_t h, const uint16_t* sprite, int16_t dstX, int16_t dstY,
                 uint16_t dstPitch, uint16_t* dstBuf);

// Closes the screen to black from the top and bottom edges towards the middle in 240
// steps, pausing so that the message pump can present meanwhile.
void WipeScreenClosed();
// The same without the pauses.
void WipeScreenClosedFast();

// ---- internal steps, visible for the tests

// Each channel of pixel (x, y) becomes floor((sum over its four diagonal neighbours +
// 4 x itself) / 8).
void AverageEdgePixel(uint16_t* buf, uint16_t pitch, int32_t x, int32_t y);
