// vqtool font sheet: every glyph of both built-in fonts, drawn with the game's own text
// drawing on a grid labelled with the character codes, as a PNG to look at.
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/fonts.h"
#include "png_io.h"
#include "vqtool.h"

namespace vqtool {

const char kFontUsage[] = "vqtool font sheet OUT.png\n";

namespace {

// Cells hold the largest glyph of either font (BigFont 15x23, SmallFont 15x14) with room to
// spare; BigFont's title pieces 123-126 are wider than any cell and get a strip of their own.
constexpr int kMargin = 8, kLabelWidth = 24, kCellWidth = 24, kColumns = 16;
constexpr int kHeadRows = 18;  // a line of SmallFont
struct FontBlock {
  int16_t font;
  const char* title;
  int cellHeight;
  int sampleHeight;
  bool titlePieces;
};
constexpr FontBlock kBlocks[] = {
    {0, "BigFont (font 0)", 28, 26, true},
    {1, "SmallFont (font 1)", 18, 18, false},
};
constexpr int kTitleStrip = 34;
constexpr uint8_t kFirstTitlePiece = 123, kLastTitlePiece = 126;

constexpr int BlockHeight(const FontBlock& b) {
  return 2 * kHeadRows + 16 * b.cellHeight + b.sampleHeight + (b.titlePieces ? kTitleStrip : 0) + kMargin;
}
constexpr int kSheetWidth = kMargin + kLabelWidth + kColumns * kCellWidth + kMargin;
constexpr int kSheetHeight = kMargin + BlockHeight(kBlocks[0]) + BlockHeight(kBlocks[1]);

// Never 0, which would show as the transparent key.
constexpr uint16_t kGround = 0x4208, kCellGround = 0x52AA;
constexpr uint16_t kOutline = 0x0841, kBody = 0xFFFF;
constexpr uint16_t kLabelBody = 0xFFE0;

struct Sheet {
  std::vector<uint16_t> px = std::vector<uint16_t>(size_t(kSheetWidth) * kSheetHeight, kGround);
  void Fill(int x, int y, int w, int h, uint16_t c) {
    for (int r = y; r < y + h && r < kSheetHeight; ++r)
      for (int k = x; k < x + w && k < kSheetWidth; ++k) px[size_t(r) * kSheetWidth + size_t(k)] = c;
  }
  void Text(int x, int y, int16_t font, uint16_t body, const char* text) {
    DrawFontText(int16_t(x), int16_t(y), kOutline, body, kSheetWidth, font, text, px.data(), kSheetHeight);
  }
};

int DrawBlock(Sheet& sheet, const FontBlock& b, int top) {
  const int gridLeft = kMargin + kLabelWidth;
  sheet.Text(kMargin, top, 1, kLabelBody, b.title);
  top += kHeadRows;
  static const char kHex[] = "0123456789ABCDEF";
  for (int c = 0; c < kColumns; ++c) {
    const char label[3] = {'_', kHex[c], 0};
    sheet.Text(gridLeft + c * kCellWidth + 2, top, 1, kLabelBody, label);
  }
  top += kHeadRows;
  for (int row = 0; row < 16; ++row) {
    const int y = top + row * b.cellHeight;
    const char label[3] = {kHex[row], '_', 0};
    sheet.Text(kMargin, y + 2, 1, kLabelBody, label);
    for (int col = 0; col < kColumns; ++col) {
      const int x = gridLeft + col * kCellWidth;
      // A checkerboard of cells shows each glyph's box against its neighbours.
      if ((row + col) % 2 == 0) sheet.Fill(x, y, kCellWidth, b.cellHeight, kCellGround);
      const int code = row * 16 + col;
      // Code 0 ends a text and "/" is the spacing command: neither can be drawn as text, and
      // both glyphs are blank.
      if (code == 0 || code == '/') continue;
      if (b.titlePieces && code >= kFirstTitlePiece && code <= kLastTitlePiece) continue;
      const char text[2] = {char(code), 0};
      sheet.Text(x + 2, y + 2, b.font, kBody, text);
    }
  }
  top += 16 * b.cellHeight + 4;
  if (b.titlePieces) {
    // The pieces joined with no spacing, as the title is put together.
    const char pieces[] = {'/', '0', char(123), char(124), char(125), char(126), 0};
    static const char kLabel[] = "7B-7E";
    sheet.Text(kMargin, top + 2, 1, kLabelBody, kLabel);
    sheet.Text(kMargin + FontTextWidth(1, kLabel) + 6, top, b.font, kBody, pieces);
    top += kTitleStrip;
  }
  sheet.Text(kMargin, top, b.font, kBody, "Quick brown fox, lazy dog: 0123456789.");
  return top + b.sampleHeight - 4 + kMargin;
}

int DrawSheet(const std::string& out) {
  Sheet sheet;
  int top = kMargin;
  for (const FontBlock& b : kBlocks) top = DrawBlock(sheet, b, top);
  std::vector<uint8_t> png;
  std::string error;
  if (!Rgb565ToPng(kSheetWidth, kSheetHeight, sheet.px, png, error)) return Fail(out + ": " + error);
  if (!WriteHostFile(out, png, error)) return Fail(error);
  return kExitOk;
}

}  // namespace

int FontCommand(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "sheet") return DrawSheet(argv[2]);
  return PrintUsage({kFontUsage});
}

}  // namespace vqtool
