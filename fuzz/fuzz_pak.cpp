// An archive made of any bytes, opened by the game's archive layer, every entry looked up
// and read whole, in pieces and as a data text. A damaged archive must take the error path.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "files/pak.h"
#include "files/textreader.h"
#include "platform/fake/fake.h"

namespace {

uint8_t GiveUp(int8_t, const char*) { return 0; }

// Entries may claim up to 4 GiB; reads are held to this much.
constexpr uint32_t kReadLimit = 1 << 20;
constexpr int32_t kTextCapacity = 4096;

// The archive layer opens names relative to the current folder, and libFuzzer reads its
// corpus by the paths it was given: the archive is written and opened in a folder of its
// own, then the folder the fuzzer started in comes back (reads use the open descriptor).
char folder[] = "/tmp/vq_fuzz_pak_XXXXXX";
int startFolder = -1;

bool Prepare() {
  startFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (startFolder < 0 || !mkdtemp(folder)) std::abort();
  std::atexit([] {
    std::string file = std::string(folder) + "/FUZZ.PAK";
    unlink(file.c_str());
    rmdir(folder);
  });
  SetFileErrorHandler(GiveUp);
  PakDefaultHook = GiveUp;
  return true;
}

int32_t OpenInput(const uint8_t* data, size_t size) {
  if (chdir(folder) != 0) std::abort();
  std::FILE* f = std::fopen("FUZZ.PAK", "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  int32_t archive = OpenPak("FUZZ.PAK", GiveUp);
  if (fchdir(startFolder) != 0) std::abort();
  return archive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = Prepare();
  (void)prepared;
  int32_t archive = OpenInput(data, size);
  if (archive < 0) return 0;
  static std::vector<uint8_t> buffer(kReadLimit);
  auto text = std::make_unique<char[]>(kTextCapacity);
  TextReader.buffer = text.get();
  TextReader.capacity = kTextCapacity;

  int32_t count = PakEntryCount(archive);
  for (int32_t i = 0; i < count && i < 64; ++i) {
    const PakDirEntry* e = PakEntryAt(archive, static_cast<uint32_t>(i));
    if (!e) std::abort();
    std::string name(e->name);  // a copy: the look-ups upper-case their own text
    int64_t fileSize = GetPakFileSize(archive, name.c_str());
    LoadPakFile(archive, name.c_str(), buffer.data(), kReadLimit);  // max caps a larger one
    PakFileExists(archive, name.c_str());

    // Reads in pieces through one handle (a few dozen at most), then a read of nothing.
    int32_t handle = OpenPakFile(archive, name.c_str());
    if (handle >= 0) {
      uint64_t left = fileSize > 0 ? static_cast<uint64_t>(fileSize) : 0;
      if (left > kReadLimit) left = kReadLimit;
      uint32_t piece = 1 + static_cast<uint32_t>(i % 7) * 300;
      uint8_t* at = buffer.data();
      for (int pieces = 0; left > 0 && pieces < 48; ++pieces) {
        uint32_t n = left < piece ? static_cast<uint32_t>(left) : piece;
        if (ReadPakFile(handle, at, n) < 0) break;
        at += n;
        left -= n;
      }
      ReadPakFile(handle, nullptr, 0);
      ClosePakFile(handle);
    }

    if (LoadDataText(archive, name.c_str(), (i & 1) != 0) > 0) {
      char word[14];
      while (TextReader.cursor < TextReader.length) NextToken(TextReader.buffer, word);
    }
  }
  TextReader = TextReaderData{};
  ClosePak(archive);
  fake::ClearFileCounts();  // the test backend logs every read; keep that log short
  return 0;
}
