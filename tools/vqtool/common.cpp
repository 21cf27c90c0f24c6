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
