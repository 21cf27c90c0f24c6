// A game run: the arena of large shared regions, the interface pictures and cursor frames in
// their fixed slots, the hero's faces and shadow pictures, the texts of the build's
// language, and RunGame, which prepares a run, hands it to the game loop and stops the two
// game timers when the loop returns.
//
// Every interface file is outside data: a picture goes into a slot of a fixed size, so a
// file larger than its slot, or one whose header claims more pixels than it holds, is a
// fatal data error naming the file. The pictures and sounds kept in heap blocks (faces,
// shadows, test sounds) have their headers checked the same way.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Both arguments are ignored: the shell passes 1 and no list.
void RunGame(int32_t first, const char* saveName);
// RunGame's two halves around GameLoop(): everything up to the first scene and the pointer
// objects, and the stop of the game timers.
void SetUpGameRun();
void EndGameRun();

// ---------------------------------------------------------------- the arena
// One block taken on the first run of the process and kept to its end; every run points the
// regions at the same offsets again. Films and the window toolkit rely on the regions lying
// one after the other in this order.
inline constexpr uint32_t kGameArenaBytes = 4565332;
inline constexpr uint32_t kArenaCompositionOffset = 0;        // 1,000,000 bytes
inline constexpr uint32_t kArenaSecondPictureOffset = 1000000;  // 1,230,000
inline constexpr uint32_t kArenaHeroWorkOffset = 2230000;     // 300,000
inline constexpr uint32_t kArenaBackgroundOffset = 2530000;   // 975,364: 4 + 1016 x 480 x 2
inline constexpr uint32_t kArenaFileBufferOffset = 3505364;   // 200,000
inline constexpr uint32_t kArenaSpeechOffset = 3705364;       // 560,000
inline constexpr uint32_t kArenaStripOffset = 4265364;        // 228,144
inline constexpr uint32_t kArenaRightHeadOffset = 4493508;    // 35,912
inline constexpr uint32_t kArenaLeftHeadOffset = 4529420;     // 35,912

struct GameArenaData {
  uint8_t* block = nullptr;
  uint32_t allocations = 0;               // blocks taken so far: 1 after the first run
  void* (*allocate)(size_t) = nullptr;    // null: a zeroed block from the C heap
  uint8_t* compositionPicture = nullptr;  // the scene picture the renderer restores from
  uint8_t* secondPicture = nullptr;       // the frozen screen; window and inventory pictures
  uint8_t* heroWorkPicture = nullptr;     // the hero's frame after scaling
  uint8_t* sceneBackground = nullptr;     // the scene background Picture16
  uint8_t* fileBuffer = nullptr;          // the text reader's buffer, and unpacking scratch
  uint8_t* speechBuffer = nullptr;
  uint8_t* inventoryStrip = nullptr;
  uint8_t* rightHead = nullptr;           // the talking heads, 132 x 132
  uint8_t* leftHead = nullptr;
};
extern GameArenaData GameArena;

// ---------------------------------------------------------------- interface pictures
// Fixed slots, each a whole file of at most Bytes bytes, zero-filled past what the file
// gave. Pictures are read in place as 16-bit words, hence the alignment.
template <size_t Count, size_t Bytes>
struct PictureSlots {
  static_assert(Bytes % 4 == 0);
  static constexpr size_t kCount = Count;
  static constexpr size_t kBytes = Bytes;
  alignas(4) std::array<std::array<uint8_t, Bytes>, Count> slot{};
  uint8_t* operator[](size_t i) { return slot[i].data(); }
  const uint8_t* operator[](size_t i) const { return slot[i].data(); }
};

// The busy pointer's frames CD00 .. CD38 (even numbers) go to BusyPointerFrames
// (scene/pointer.h), which the 14 ms tick cycles through.
inline constexpr size_t kCornerMaskEntries = 160;

struct InterfacePicturesData {
  PictureSlots<1, 4108> pointer;            // WSK.BM, the pointer until the frames take over
  PictureSlots<1, 51204> menuBar;           // TOPMGR.BM, up to 640 x 40
  PictureSlots<1, 8196> optionsButton;      // OPTGR.BM
  PictureSlots<2, 4100> stripArrows;        // L_ARROW.BM, R_ARROW.BM
  PictureSlots<1, 76036> stripBackground;   // BELKA.BM: 792 wide, at most 48 high
  PictureSlots<1, 8196> frame;              // RAMKA.BM, drawn round clickable things
  PictureSlots<1, 8196> shootHover;         // SPLUWA_2.BM
  PictureSlots<4, 4108> shootFrames;        // KOLT01 .. KOLT04
  PictureSlots<1, 12000> shadow;            // CIEN1.BM, a Picture8
  PictureSlots<9, 920> pointerFrames;       // WSK00 .. WSK08
  PictureSlots<10, 4108> hitFrames;         // FIS00 .. FIS09
  PictureSlots<10, 3304> takeFrames;        // HAN01 .. HAN10
  PictureSlots<14, 1812> lookFrames;        // LUPA01 .. LUPA09, BLIR00 .. BLIR04: magnifiers
  PictureSlots<14, 460> lookLenses;         // MASKA01 .. MASKA09, M00 .. M04: Picture8 lenses
  PictureSlots<15, 880> exitDown;           // STDN0001 .. STDN0015
  PictureSlots<15, 1000> exitUp;            // STUP0001 ..
  PictureSlots<15, 1744> exitLeft;          // LEFT001 .. LEFT015
  PictureSlots<15, 1868> exitRight;         // RIGHT01 .. RIGHT15
  PictureSlots<15, 1640> exitIn;            // TOIN0001 ..
  PictureSlots<15, 1100> exitOut;           // TOUT0001 ..
  PictureSlots<15, 1100> scrollLeft;        // SCLF0001 ..
  PictureSlots<15, 920> scrollRight;        // SCRG0001 ..
  PictureSlots<1, 8196> sliderTrack;        // RAMA.BM
  PictureSlots<1, 816> sliderKnob;          // SUWAK.BM, 14 x 29
  PictureSlots<7, kCornerMaskEntries * 2> cornerMasks;  // CM220, 240, 260, 280, 300, 310, 316
  uint16_t frameObject = 0;                 // the pointer's frame object, depth 1999
};
extern InterfacePicturesData InterfacePictures;

// The hero's shadow pictures go to HeroShadowSets (scene/costume.h): heap blocks read on
// the first run of the process and kept, like the window toolkit's two test sounds. A file
// the archive layer gave up on stays null.
struct TestSoundsData {
  uint8_t* sfx = nullptr;   // SFX.S16, a SoundRecord as stored
  uint32_t sfxBytes = 0;
  uint8_t* talk = nullptr;  // TALK.S16
  uint32_t talkBytes = 0;
};
extern TestSoundsData TestSounds;

// The frame names of the fade that RefreshScene shows: "FIR00.bm" .. "FIR31.bm".
extern std::array<std::array<char, 14>, 32> FadeFrameNames;

// Reads a file of the interface archive into a fixed buffer of `capacity` bytes, zero-filled
// past the file: its size, or the archive layer's negative code (its hook has been told). A
// larger file is a fatal data error.
int32_t LoadInterfacePicture(const char* name, void* buffer, uint32_t capacity);
// The same rule for a file of any open archive.
int32_t LoadArchivePicture(int32_t archive, const char* name, void* buffer, uint32_t capacity);
// Reads a file of the interface archive into a new heap block of (size / 2) x 2 + 2 bytes,
// stores it in `slot` (freeing what the slot held) and returns the size; a file the archive
// layer gave up on leaves the slot null and returns its negative code.
int32_t LoadInterfaceFileAlloc(const char* name, uint8_t** slot);

// ---------------------------------------------------------------- the run's archives
inline constexpr size_t kRunNameSize = 15;  // a scene or archive name, up to 14 characters
struct GameRunData {
  uint8_t firstGame = 1;             // cleared when the first run hands over to the loop
  uint8_t secondArchivePresent = 0;  // DATA\<scene>.PH2 was found and opened
  char sceneName[kRunNameSize] = {};           // "SC001.CCG"
  char sceneArchiveName[kRunNameSize] = {};    // "SC001.PHK"
  char secondArchiveName[kRunNameSize] = {};   // "SC001.PH2"
  char secondArchivePath[260] = {};            // ".\DATA\SC001.PH2"
};
extern GameRunData GameRun;

// The scene name with its last three characters replaced by the extension ("SC001.CCG",
// "PHK" gives "SC001.PHK"); false, with an empty result, for a name shorter than that or a
// result that does not fit.
bool MakeSceneArchiveName(char* out, size_t size, const char* sceneName, const char* extension);
template <size_t N>
bool MakeSceneArchiveName(char (&out)[N], const char* sceneName, const char* extension) {
  return MakeSceneArchiveName(out, N, sceneName, extension);
}

// ---------------------------------------------------------------- texts
// Filled on every run for the build's language: 'D' German (code page 437 bytes), 'P'
// Polish (Mazovia bytes), any other letter English.
inline constexpr size_t kInterfaceTextCount = 46;
inline constexpr size_t kInterfaceTextSize = 80;
extern std::array<std::array<char, kInterfaceTextSize>, kInterfaceTextCount> InterfaceTexts;

// Set only for 'E', 'P' and 'D'; any other letter keeps what they hold.
inline constexpr size_t kGameTextSize = 40;
struct GameTextsData {
  char pointingVerb[kGameTextSize] = "Pointer";
  char takeVerb[kGameTextSize] = "Take";
  char hitVerb[kGameTextSize] = "Hit";
  char lookVerb[kGameTextSize] = "Examine";
  char shootVerb[kGameTextSize] = "Colt";
  char verbMenuTitle[kGameTextSize] = "/3SELECT";
  char autoSaveName[kGameTextSize] = "AUTOSAVE";
  char quickSavePrefix[kGameTextSize] = "Quick Save";
};
extern GameTextsData GameTexts;

// The hero's three default replies, with the width of the subtitle box that shows each.
inline constexpr size_t kDefaultReplySize = 100;
struct DefaultReply {
  char text[kDefaultReplySize] = {};
  int16_t width = 0;
  char voice[14] = {};
};
struct DefaultRepliesData {
  std::array<DefaultReply, 3> r = {{{"So wird das wohl nichts.", 220, "N010.SND"},
                                    {"Damit kann man sicherlich etwas gescheiteres anstellen.",
                                     275, "N020.SND"},
                                    {"Keine gute Idee.", 150, "N030.SND"}}};
  int16_t index = 0;  // the next reply; 0 at the start of every run
};
extern DefaultRepliesData DefaultReplies;

// Fills InterfaceTexts, GameTexts and the default replies for a language letter.
void SetGameRunTexts(uint8_t language);

// The hero's face slots: 0 in the first costume, 1 in the second.
inline constexpr std::array<int16_t, 2> kHeroFaceIndex = {0, 1};
