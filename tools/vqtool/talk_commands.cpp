// vqtool talk wrap: a text broken into subtitle lines exactly as the game breaks it, in the
// built-in font and at the width a dialogue line gives its subtitle.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "scene/talk.h"
#include "vqtool.h"

namespace vqtool {

const char kTalkUsage[] = "vqtool talk wrap WIDTH TEXT [--font 0|1]\n";

namespace {

int TalkUsage() { return PrintUsage({kTalkUsage}); }

bool ParseWidth(const char* s, int16_t& v) {
  const char* end = s + std::strlen(s);
  auto r = std::from_chars(s, end, v);
  return r.ec == std::errc() && r.ptr == end && v > 0;
}

// One "line TEXT" a subtitle line, its bytes as they are, then "lines N".
int Wrap(int argc, char** argv) {
  const char* width = nullptr;
  const char* text = nullptr;
  int16_t font = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--font") {
      if (i + 1 >= argc) return TalkUsage();
      const std::string f = argv[++i];
      if (f != "0" && f != "1") return TalkUsage();
      font = int16_t(f[0] - '0');
    } else if (!width) {
      width = argv[i];
    } else if (!text) {
      text = argv[i];
    } else {
      return TalkUsage();
    }
  }
  int16_t w = 0;
  if (!width || !text || !ParseWidth(width, w)) return TalkUsage();
  WrappedText lines;
  WrapSubtitleText(w, text, font, lines);
  for (int16_t i = 0; i < lines.count; ++i) {
    const char* line = lines.line[size_t(i)].data();
    std::fputs("line ", stdout);
    std::fwrite(line, 1, std::strlen(line), stdout);
    std::fputc('\n', stdout);
  }
  std::printf("lines %d\n", lines.count);
  if (std::fflush(stdout) != 0) return Fail("cannot write the lines");
  return kExitOk;
}

}  // namespace

int TalkCommand(int argc, char** argv) {
  if (argc < 2) return TalkUsage();
  const std::string what = argv[1];
  if (what == "wrap") return Wrap(argc - 2, argv + 2);
  return TalkUsage();
}

}  // namespace vqtool
