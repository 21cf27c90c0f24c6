// Shared pieces of the vqtool subcommands.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vqtool {

// Exit codes: 0 done, 1 the data or a file was bad (one line on standard error), 2 the
// command line was wrong.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int PakCommand(int argc, char** argv);   // argv[0] is "pak"
int TextCommand(int argc, char** argv);  // argv[0] is "text"
int PicCommand(int argc, char** argv);   // argv[0] is "pic"
int FontCommand(int argc, char** argv);  // argv[0] is "font"
int SndCommand(int argc, char** argv);   // argv[0] is "snd"
int SceneCommand(int argc, char** argv);  // argv[0] is "scene"
int TalkCommand(int argc, char** argv);   // argv[0] is "talk"
int VarsCommand(int argc, char** argv);  // argv[0] is "vars"
int ScriptCommand(int argc, char** argv);  // argv[0] is "script"
int AvxCommand(int argc, char** argv);     // argv[0] is "avx"
int SaveCommand(int argc, char** argv);    // argv[0] is "save"
int MapCommand(int argc, char** argv);     // argv[0] is "map"
int AvxMake(const std::string& folder);
// Runs the film player program built beside vqtool with these arguments, its output left as
// it writes it; answers its exit code.
int RunFilmProgram(const std::vector<std::string>& arguments);
int PakCreate(const std::string& archive, const std::vector<std::string>& files);

// Prints "vqtool: " and the message as one line on standard error; returns kExitFailed.
int Fail(const std::string& message);

// Each group's usage: one "vqtool ..." line a command, a line that goes on starting with
// blanks. A mistake inside a group shows that group's lines; no group or an unknown one
// shows every group's.
extern const char kPakUsage[], kTextUsage[], kPicUsage[], kFontUsage[], kSndUsage[], kVarsUsage[],
    kScriptUsage[], kSceneUsage[], kTalkUsage[], kAvxUsage[], kSaveUsage[], kMapUsage[];
// The groups' lines as one block on standard error, the first after "usage: " and the others
// indented to match; returns kExitUsage.
int PrintUsage(std::initializer_list<const char*> groups);
// Every group's.
int Usage();

// Whole host files, by the path the user gave. A failure of any kind (missing, a folder, a
// read error, too large) is one message naming the file in `error`.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// The last failure the file layer told vqtool's error hook about.
struct IoFailure {
  int8_t code = 0;
  std::string name;
};
const IoFailure& LastIoFailure();
// Installs the hook that gives up on every failure and only remembers it, on both layers
// and as the archives' default: vqtool never shows the error box.
void InstallGiveUpHook();
// The hook itself, for OpenPak.
uint8_t GiveUpHook(int8_t code, const char* name);
// Opens an archive given by a host path, with `hook` as its error hook. A failure is told
// as one line on standard error (Fail) and answered with a negative number.
int32_t OpenHostArchive(const std::string& path, uint8_t (*hook)(int8_t code, const char* name) = GiveUpHook);
// A file-layer code in words.
const char* IoCodeText(int32_t code);

}  // namespace vqtool
