#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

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

int Usage() {
  std::fprintf(stderr,
               "usage: vqtool pak list ARCHIVE\n"
               "       vqtool pak extract ARCHIVE NAME OUTFILE\n"
               "       vqtool pak create ARCHIVE FILE...\n"
               "       vqtool text scramble IN OUT\n"
               "       vqtool text descramble IN OUT\n"
               "       vqtool text tokens FILE [--scrambled]\n"
               "       vqtool pic to-png IN OUT.png [--kind 16|8|p8]\n"
               "       vqtool pic from-png IN.png OUT --kind 16|8|p8\n"
               "       vqtool font sheet OUT.png\n");
  return kExitUsage;
}

bool ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot open";
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = path + ": cannot read";
    return false;
  }
  return true;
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
