// vqtool text: scrambling both ways, and the words of a text as the game's reader takes them.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datakit/text_writer.h"
#include "files/textreader.h"
#include "vqtool.h"

namespace vqtool {

const char kTextUsage[] =
    "vqtool text scramble IN OUT\n"
    "vqtool text descramble IN OUT\n"
    "vqtool text tokens FILE [--scrambled]\n";

namespace {

int Scramble(const std::string& in, const std::string& out, bool scramble) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadHostFile(in, bytes, error)) return Fail(error);
  if (scramble) {
    bytes = datakit::ScrambleBytes(bytes);
  } else {
    // The game's own transform, in pieces its 32-bit length can name.
    for (size_t at = 0; at < bytes.size(); at += INT32_MAX)
      DescrambleText(bytes.data() + at, static_cast<int32_t>(std::min<size_t>(bytes.size() - at, INT32_MAX)));
  }
  if (!WriteHostFile(out, bytes, error)) return Fail(error);
  return kExitOk;
}

int Tokens(const std::string& path, bool scrambled) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadHostFile(path, bytes, error)) return Fail(error);
  // The game reads every text into its one buffer; a longer one is a loader's data error.
  if (bytes.size() > static_cast<size_t>(kTextBufferSize))
    return Fail(path + ": " + std::to_string(bytes.size()) + " bytes, more than the " +
                std::to_string(kTextBufferSize) + "-byte text buffer");
  auto buffer = std::make_unique<char[]>(kTextBufferSize);
  // An empty text has no words; its vector may hold no storage at all.
  if (!bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
  TextReader.buffer = buffer.get();
  TextReader.capacity = kTextBufferSize;
  TextReader.length = static_cast<int32_t>(bytes.size());
  TextReader.cursor = 0;
  if (scrambled) DescrambleText(TextReader.buffer, TextReader.length);
  // A field as long as the whole text, so no word is cut.
  std::vector<char> word(static_cast<size_t>(kTextBufferSize) + 1);
  while (TextReader.cursor < TextReader.length) {
    word[0] = 0;
    NextToken(TextReader.buffer, word.data(), word.size());
    if (!word[0]) break;
    std::fwrite(word.data(), 1, std::strlen(word.data()), stdout);
    std::fputc('\n', stdout);
  }
  TextReader = TextReaderData{};
  if (std::fflush(stdout) != 0) return Fail("cannot write the words");
  return kExitOk;
}

}  // namespace

int TextCommand(int argc, char** argv) {
  if (argc < 2) return PrintUsage({kTextUsage});
  std::string verb = argv[1];
  if ((verb == "scramble" || verb == "descramble") && argc == 4)
    return Scramble(argv[2], argv[3], verb == "scramble");
  if (verb == "tokens" && (argc == 3 || argc == 4)) {
    bool scrambled = false;
    const char* file = nullptr;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--scrambled") == 0 && !scrambled)
        scrambled = true;
      else if (!file)
        file = argv[i];
      else
        return PrintUsage({kTextUsage});
    }
    if (!file) return PrintUsage({kTextUsage});
    return Tokens(file, scrambled);
  }
  return PrintUsage({kTextUsage});
}

}  // namespace vqtool
