// vqtool avx: a film's layout as the player walks it, and the film played by the player
// itself. vqtool runs on the real backend, whose clock and sound device run by themselves;
// the playing is done by vqtool-film, the same player on the test backend, whose time line
// and sound device move only as the player waits, so every run gives the same frames.
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "avx_shared.h"
#include "movie/avxlayout.h"
#include "script/scenechange.h"
#include "vqtool.h"

extern char** environ;

namespace vqtool {

const char kAvxUsage[] =
    "vqtool avx info FILM.AVX\n"
    "    parts count from 0, frames from 1 within their part (as the subtitles count them),\n"
    "    the subtitle records of FILM.DLG from 0\n"
    "vqtool avx decode FILM.AVX OUTDIR [--mode 0|2]\n"
    "    OUTDIR/0000.png ... after each frame, OUTDIR/sound.wav; mode 2 is the end film\n"
    "vqtool avx make OUTDIR\n"
    "    FILM.AVX with FILM.DLG, damaged films, END/END.AVX with its credits pictures\n";

namespace {

int Info(const std::string& path) {
  std::vector<uint8_t> file;
  std::string error;
  if (!ReadHostFile(path, file, error)) return Fail(error);
  AvxLayout layout;
  if (!ReadAvxLayout(file.data(), file.size(), kFilmDataBytes, layout, error)) return Fail(path + ": " + error);

  std::vector<DlgRecordLayout> overlays;
  const std::string dlg = FindSibling(path, "DLG");
  if (!dlg.empty()) {
    std::vector<uint8_t> bytes;
    if (!ReadHostFile(dlg, bytes, error)) return Fail(error);
    if (!ReadDlgLayout(bytes.data(), bytes.size(), overlays, error)) return Fail(dlg + ": " + error);
  }

  std::printf("film %u\n", unsigned(layout.parts));
  size_t next = 0;
  for (size_t p = 0; p < layout.partList.size(); ++p) {
    const AvxPartLayout& part = layout.partList[p];
    std::printf("part %zu %u %u %u %u %u\n", p, unsigned(part.frames), unsigned(part.width), unsigned(part.fps),
                unsigned(part.paletteKind), unsigned(part.bytes));
    for (; next < layout.frames.size() && layout.frames[next].part == p; ++next) {
      const AvxFrameLayout& f = layout.frames[next];
      std::printf("frame %u %u %u %u\n", unsigned(f.part), unsigned(f.index), unsigned(f.video),
                  unsigned(f.audioBytes));
    }
  }
  for (size_t i = 0; i < overlays.size(); ++i) {
    const DlgRecordLayout& r = overlays[i];
    std::printf("overlay %zu %u %u %u %u %u %u\n", i, unsigned(r.first), unsigned(r.last), unsigned(r.x),
                unsigned(r.y), unsigned(r.w), unsigned(r.h));
  }
  return kExitOk;
}

// The player program beside vqtool's own executable.
std::string FilmProgram() {
  std::vector<char> self(4096);
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) return kFilmProgramName;
  std::string path(self.data(), size_t(n));
  const size_t slash = path.find_last_of('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kFilmProgramName;
}

int Decode(const std::string& film, const std::string& outdir, const std::string& mode) {
  return RunFilmProgram({film, outdir, "--mode", mode});
}

}  // namespace

int RunFilmProgram(const std::vector<std::string>& arguments) {
  const std::string program = FilmProgram();
  struct stat st;
  if (stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return Fail(program + ": the film player program is missing (it is built beside vqtool)");
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) return Fail(program + ": cannot start (" + std::strerror(spawned) + ")");
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(program + ": lost (" + std::strerror(errno) + ")");
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return Fail(program + ": ended by signal " + std::to_string(WTERMSIG(status)));
}

int AvxCommand(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) return Info(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "make") == 0) return AvxMake(argv[2]);
  if (argc >= 4 && std::strcmp(argv[1], "decode") == 0) {
    std::string mode = "0";
    if (argc == 6 && std::strcmp(argv[4], "--mode") == 0 &&
        (std::strcmp(argv[5], "0") == 0 || std::strcmp(argv[5], "2") == 0))
      mode = argv[5];
    else if (argc != 4)
      return PrintUsage({kAvxUsage});
    return Decode(argv[2], argv[3], mode);
  }
  return PrintUsage({kAvxUsage});
}

}  // namespace vqtool
