// The pieces of the sample game's install folder.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datakit/avx_writer.h"
#include "datakit/costume_writer.h"
#include "datakit/interface_writer.h"
#include "datakit/pak_writer.h"
#include "datakit/scene_writer.h"
#include "datakit/variables_writer.h"
#include "sample/art.h"

namespace sample {

// ---------------------------------------------------------------- the readable sources

// A text of sample/, as the build embedded it; throws std::runtime_error naming a file that
// is not there.
std::string_view SourceText(std::string_view name);

// VARIABLE.ALL read as name/value pairs. Throws when a name the engine writes is missing.
std::vector<datakit::VariablePair> SampleVariables();
// ELEM.LST read as its records.
datakit::ElementListFile SampleElementNames();
// A scene script checked line by line against the keyword table (throws std::runtime_error
// naming the file and line); returns the text as the game reads it.
std::string CheckedScript(std::string_view name);
// The keywords the scripts use for which the game has no handler yet, as "FILE: KEYWORD"
// lines, each once.
std::vector<std::string> CommandsWithoutHandler();

// ---------------------------------------------------------------- pictures

// Every picture of the interface archive but the costume's.
void PaintInterface(const datakit::InterfaceFileEntry& file, datakit::InterfaceCanvas& canvas);

// A costume of the hero (0 the first, 1 the second), drawn once: the figure in each pose set,
// direction and frame, and the anchor tables that put its feet where the game places him.
class CostumeArt {
 public:
  explicit CostumeArt(int costume);
  const FigureFrame& Frame(const std::string& name) const;  // throws for a name not of it
  datakit::SfbEntry Anchor(const datakit::CostumeFile& table, int16_t entry) const;
  bool Holds(const std::string& name) const { return frames_.count(name) || tables_.count(name); }

 private:
  std::map<std::string, FigureFrame> frames_;
  std::map<std::string, std::vector<datakit::SfbEntry>> tables_;
};
// The idle gestures the game plays when the hero stands still, for GLOBAL.ICS: their
// section text and the frame pictures.
struct GestureSet {
  datakit::IcsFile ics;
  std::vector<datakit::PakLayoutEntry> frames;
};
GestureSet IdleGestures();
// The office's own insertions, for SC001.ICS: the hero knocking at the door ("PUKANIE"), its
// frames for the scene's second archive. One line plays the knock sample.
GestureSet RoomInsertions();
inline constexpr const char* kKnockInsertion = "PUKANIE";
inline constexpr const char* kKnockInsertionSecond = "PUKANIEM";  // in the second costume
inline constexpr const char* kKnockSample = "PUKANIE.SND";
// The sound of the coin gesture "MONETA", a bare record in GLOBAL.PAK.
inline constexpr const char* kCoinSound = "MONETA.S16";

// ---------------------------------------------------------------- sounds

std::vector<int16_t> Footstep(int which);  // 22,050 Hz mono
std::vector<int16_t> DoorSound();
std::vector<int16_t> Knock();       // three raps on a wooden door
std::vector<int16_t> CoinSound();   // a flipped coin's ring
std::vector<int16_t> Voice(std::string_view text, double pitch);  // babble, one syllable a word
std::vector<int16_t> ThemeTune();                                 // 44,100 Hz stereo, interleaved
std::vector<int16_t> NightTune();  // the street's second track, as ThemeTune
std::vector<int16_t> Whistle();    // the hero's whistle in the global film, 22,050 Hz mono
// The street's film element, its films and the global film (GLOBAL.FCM and its frames and
// sound, for GLOBAL.PAK).
inline constexpr const char* kStreetFilmElement = "FLXNEON";
// The street's dusk: a hidden element whose frames are masks darkening the sky, step by step.
inline constexpr const char* kDuskElement = "NIEBO.PBM";
inline constexpr int kDuskSteps = 8;
inline constexpr const char* kStreetFramedFilm = "GOLEBIE";  // framed, 240 wide
inline constexpr const char* kStreetPlainFilm = "KOT";
inline constexpr const char* kGlobalFilm = "GWIZDEK";
inline constexpr const char* kStreetSecondMusic = "TR03-22.PMS";
void AddGlobalFilm(datakit::PakLayout& pak);

// ---------------------------------------------------------------- archives

datakit::PakLayout InterfaceArchive();
datakit::PakLayout GlobalArchive();
datakit::PakLayout RoomScene();    // SC001
datakit::PakLayout RoomSecondArchive();  // DATA/SC001.PH2: the office's insertion frames
datakit::PakLayout StreetScene();  // SC003
// The quit scene that a yes to the quit question leads to: a farewell picture, no exits.
inline constexpr const char* kQuitScene = "SC008B";
datakit::PakLayout QuitScene();

// The one-screen episode scenes that the game-over menu's episodes 2 to 4 lead to, each with
// a way back to the office.
inline constexpr const char* kEpisodeScenes[3] = {"SC032", "SC075", "SC100"};
// Throws for a name not of kEpisodeScenes.
datakit::PakLayout EpisodeScene(const std::string& scene);

// ---------------------------------------------------------------- the front end and the about box

// MENU.PAK of the install folder: the logos, the menu background, the car, the menu
// animation D1.FLX, the pointer's nine leans, the 40 disc phases and the loading plaque.
// Throws when a file would not fit the place the front end reads it into.
datakit::PakLayout MenuArchive();
// The title cards shown before the menu, in the order shown: the file of MENU.PAK and its
// three lines of text, each card drawn from these alone.
struct TitleCard {
  const char* file;
  const char* top;
  const char* big;
  const char* below;
};
std::vector<TitleCard> TitleCards();
// The sizes the car and the loading plaque are drawn within.
inline constexpr size_t kSampleCarBytes = 30000, kSampleLoadingBytes = 30000;
// The about box's pictures VOSBM.BM and COPBM.BM and its credits TEKST.COD (scrambled, from
// sample/TEKST.COD, each line checked), for the interface archive.
void AddAboutBox(datakit::PakLayout& pak);

// ---------------------------------------------------------------- films

// The film the cafe's sign shows ("NIGHT.AVX", read from MOVIES/NIGHT16.AVX): three parts of
// four frames at 15 fps, with palette chunks of both kinds and delta, packed and repeated
// frames, rain on its sound; and the two subtitle pictures of its .DLG file.
datakit::AvxFilm NightFilm();
std::vector<datakit::DlgRecord> NightSubtitles();
// The end film ("OUTRO.AVX"): twenty parts of three frames, so that every stage of the
// credits shows.
datakit::AvxFilm OutroFilm();
// The end film's credits picture (drawn from its fifth part on) and the three phases of the
// turning reel (from its eighth part on).
Canvas CreditsPicture();
Canvas CyclePicture(int phase);
// The files of MOVIES/, name and bytes: both films, the night film's subtitles and the end
// film's pictures.
std::vector<std::pair<std::string, std::vector<uint8_t>>> MovieFiles();

// ---------------------------------------------------------------- items and saves

// The office's two items, the key and the tin: an element's picture as the game makes it
// an item's icon (a Picture16 of at most 1,768 pixels). Throws for any other name.
std::vector<uint8_t> ItemIcon(const std::string& element);

// The save slots of SAVEGAME\: the start of the case (SC001 as a new game enters it), the
// street (mid-scene, both items in the inventory, the hero away from his place at the
// scene's start), a quick save of a fixed time and a save of the easy version.
inline constexpr const char* kStartSave = "Start of the case.sav";
inline constexpr const char* kStreetSave = "The street.sav";
inline constexpr const char* kEasySave = "Easy game.svl";
// The quick save's time, and its name by the game's rule for quick saves.
inline constexpr int kQuickSaveYear = 2026, kQuickSaveMonth = 11, kQuickSaveDay = 5;
inline constexpr int kQuickSaveHour = 21, kQuickSaveMinute = 40;
std::string QuickSaveName();
// Name and bytes of each save slot.
std::vector<std::pair<std::string, std::vector<uint8_t>>> SaveSlots();

// Writes the whole folder (the settings file aside). Throws std::runtime_error on failure.
void BuildSampleFolder(const std::string& folder);

}  // namespace sample
