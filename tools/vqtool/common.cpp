#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

#include "files/pak.h"
#include "vqtool.h"

namespace vqtool {
namespace {
IoFailure lastFailure;
}

int Fail(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "vqtool: %s\n", message.c_str());
  return kExitFailed;
}

int PrintUsage(std::initializer_list<const char*> groups) {
  std::fflush(stdout);
  const char* lead = "usage: ";
  for (const char* lines : groups) {
    for (const char* line = lines; *line;) {
      const char* end = std::strchr(line, '\n');
      const size_t length = end ? size_t(end - line) : std::strlen(line);
      std::fprintf(stderr, "%s%.*s\n", lead, int(length), line);
      lead = "       ";
      line += length + (end ? 1 : 0);
    }
  }
  return kExitUsage;
}

int Usage() {
  return PrintUsage({kPakUsage, kTextUsage, kPicUsage, kFontUsage, kSndUsage, kVarsUsage, kScriptUsage,
                     kSceneUsage, kTalkUsage, kAvxUsage, kSaveUsage, kMapUsage});
}

// Plain reads, so that a folder, a device that fails or a file cut short under us is a
// message like any other: a file stream's buffer throws on a read error.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": cannot open (" + std::strerror(errno) + ")";
    return false;
  }
  bool ok = true;
  try {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(size_t(st.st_size));
    uint8_t chunk[1 << 16];
    for (;;) {
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        error = path + ": cannot read (" + std::strerror(errno) + ")";
        ok = false;
        break;
      }
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
  } catch (const std::bad_alloc&) {
    error = path + ": too large to hold in memory";
    ok = false;
  }
  close(fd);
  if (!ok) std::vector<uint8_t>().swap(bytes);
  return ok;
}

bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out) out.close();
  if (!out) {
    error = path + ": cannot write";
    return false;
  }
  return true;
}

const IoFailure& LastIoFailure() { return lastFailure; }

uint8_t GiveUpHook(int8_t code, const char* name) {
  lastFailure.code = code;
  lastFailure.name = name ? name : "";
  return 0;
}

// The archive layer takes names relative to the current folder, so an archive is opened by
// its base name from inside its folder. The archive keeps its open descriptor, so the
// folder we started in can come back at once.
int32_t OpenHostArchive(const std::string& path, uint8_t (*hook)(int8_t code, const char* name)) {
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  int previous = -1;
  if (slash != std::string::npos) {
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous < 0 || chdir(folder.c_str()) != 0) {
      if (previous >= 0) close(previous);
      Fail(path + ": cannot open archive (no such folder)");
      return -1;
    }
  }
  const int32_t archive = OpenPak(base.c_str(), hook);
  if (previous >= 0) {
    if (fchdir(previous) != 0) std::perror("vqtool: cannot return to the starting folder");
    close(previous);
  }
  if (archive == kIoOpenPak)
    Fail(path + ": cannot open archive");
  else if (archive < 0)
    Fail(path + ": damaged archive (bad header or directory)");
  return archive;
}

void InstallGiveUpHook() {
  SetFileErrorHandler(GiveUpHook);
  PakDefaultHook = GiveUpHook;
}

const char* IoCodeText(int32_t code) {
  switch (code) {
    case kIoRead: return "read error";
    case kIoSeek: return "seek error";
    case kIoOpenFile: return "cannot open file";
    case kIoOpenPak: return "cannot open archive";
    case kIoClose: return "close error";
    case kIoHandle: return "bad handle";
    case kIoEof: return "read past the end";
    case kIoWrite: return "write error";
    case kIoFormat: return "bad data";
  }
  return "failed";
}

}  // namespace vqtool
