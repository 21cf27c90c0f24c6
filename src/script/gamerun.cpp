// The game run set-up: arena, archives, interface pictures, faces, shadows, texts, timers
// and the first scene, then the game loop.
#include "script/gamerun.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "audio/effects.h"
#include "files/pak.h"
#include "files/textreader.h"
#include "graphics/display.h"
#include "graphics/pictures.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/filechecks.h"
#include "scene/inventory.h"
#include "scene/people.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/scenefilms.h"
#include "scene/verbs.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/variables.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "shell/names.h"
#include "shell/settings.h"
#include "shell/timers.h"
#include "platform/window.h"
#include "ui/frontend.h"

// These globals live as long as the process, so a second run starts from what the first one left:
// the arena block, the heap pictures and a cleared GameRun.firstGame. Code that sets up a run must
// decide for each of them whether to keep it or fill it again.
GameArenaData GameArena;
InterfacePicturesData InterfacePictures;
TestSoundsData TestSounds;
std::array<std::array<char, 14>, 32> FadeFrameNames{};
GameRunData GameRun;
std::array<std::array<char, kInterfaceTextSize>, kInterfaceTextCount> InterfaceTexts{};
GameTextsData GameTexts;
DefaultRepliesData DefaultReplies;

namespace {

// Written without an extension, because MakeRunNames appends ".CCG" itself. It must hold at least
// one character, as the search for a dot there starts at the second one.
constexpr const char* kFirstScene = "SC001";
constexpr int16_t kFrameObjectDepth = 1999;

// ---------------------------------------------------------------- pictures into slots

// A picture into its fixed slot; its header must not claim more pixels than the file holds,
// as the drawing code trusts it. The file's size, or a negative code when the archive
// layer gave up on it.
int32_t LoadSlot(const char* name, uint8_t* slot, uint32_t capacity, PictureKind kind) {
  // When the size lookup fails, the slot keeps the bytes it had, since LoadArchivePicture returns
  // before clearing it. The header check is skipped for any negative code, as there is then no
  // picture to measure.
  const int32_t size = LoadInterfacePicture(name, slot, capacity);
  if (size >= 0) CheckPictureHeader(name, slot, size_t(size), kind);
  return size;
}

// A packed picture into a new heap block kept in the slot, checked as the fixed slots are:
// it is unpacked only when drawn. Its size, or the archive layer's negative code.
int32_t LoadPackedAlloc(const char* name, uint8_t** slot) {
  // After a negative code the slot is null, so the check must not touch it. The size passed on is
  // that of the file and not that of the slightly larger heap block, so the padding never counts
  // as picture data.
  const int32_t size = LoadInterfaceFileAlloc(name, slot);
  if (size >= 0) CheckPictureHeader(name, *slot, size_t(size), PictureKind::PackedPicture8);
  return size;
}

// A sound record read whole into a new heap block kept in the slot; its size, or 0 when
// the archive layer gave up on it. The mixer plays the length its header gives.
uint32_t LoadSoundAlloc(const char* name, uint8_t** slot) {
  const int32_t size = LoadInterfaceFileAlloc(name, slot);
  // The negative code is folded into 0, because the callers keep the result as an unsigned byte
  // count beside the pointer, which is null in this case.
  if (size < 0) return 0;
  if (!SoundRecordFits(*slot, size_t(size))) SceneDataError("Bad sound: %s\n", name);
  return uint32_t(size);
}

// The capacity comes from the slot type itself, so changing a size in InterfacePicturesData
// changes the limit here too. The index is not checked against N.
template <size_t N, size_t B>
int32_t LoadSlot(const char* name, PictureSlots<N, B>& slots, size_t index,
                 PictureKind kind = PictureKind::Picture16) {
  return LoadSlot(name, slots[index], uint32_t(B), kind);
}

// A numbered set: `count` files from `first` on, into slots from `firstSlot` on.
template <size_t N, size_t B>
void LoadNumbered(PictureSlots<N, B>& slots, size_t firstSlot, const char* stem, int16_t first,
                  int16_t count, int8_t digits, PictureKind kind = PictureKind::Picture16) {
  // File number and slot number advance together from separate starts: stem "BLIR0" with first 0,
  // count 5 and firstSlot 9 puts BLIR00 to BLIR04 into slots 9 to 13. The caller must keep
  // firstSlot + count within N.
  for (int16_t i = 0; i < count; ++i) {
    char name[32];
    CopyText(name, MakeNumberedName(stem, int16_t(first + i), ".BM", digits));
    LoadSlot(name, slots, firstSlot + size_t(i), kind);
  }
}

uint32_t LoadNumberedAlloc(const char* stem, int16_t number, int8_t digits, uint8_t** slot) {
  char name[32];
  CopyText(name, MakeNumberedName(stem, number, ".PBM", digits));
  // A negative code becomes 0 before the cast; cast directly, it would turn into a huge byte
  // count.
  return uint32_t(std::max<int32_t>(LoadPackedAlloc(name, slot), 0));
}

void LoadShadow(const char* stem, int16_t number, ShadowPicture& shadow) {
  char name[32];
  CopyText(name, MakeNumberedName(stem, number, ".PBM", 2));
  // The picture pointer of the entry is itself the slot, so loading into an entry frees the block
  // it held before. That pointer must therefore be null or own a block from the C heap.
  const int32_t size = LoadPackedAlloc(name, &shadow.picture);
  shadow.bytes = size > 0 ? uint32_t(size) : 0;
}

// Rows 13 to 16 play 16..13, 12..9, 8..5, 4..1; rows 17 to 20 play each of those backwards,
// so every entry names a picture (none is left to chance).
void LinkShadowRows() {
  // The stored values are zero-based indexes into rotationPictures, where file n lies at n - 1.
  // Row 0 gets 15, 14, 13, 12 (files 16 to 13) and its mirror, row 4, gets 12, 13, 14, 15; row 3
  // ends at index 0. Index 16, the seventeenth picture, does not occur in these eight rows.
  for (size_t row = 0; row < 4; ++row)
    for (size_t f = 0; f < 4; ++f) {
      const int8_t picture = int8_t(16 - 4 * row - f - 1);
      HeroShadowSets.rotation[row][f] = picture;
      HeroShadowSets.rotation[4 + row][3 - f] = picture;
    }
}

// ---------------------------------------------------------------- steps

void PointArenaRegions() {
  // Runs on each set-up even though the block stays the same, because FreezeScreen points
  // compositionPicture at the second region and a new run must start from the original layout.
  uint8_t* b = GameArena.block;
  GameArena.compositionPicture = b + kArenaCompositionOffset;
  GameArena.secondPicture = b + kArenaSecondPictureOffset;
  GameArena.heroWorkPicture = b + kArenaHeroWorkOffset;
  GameArena.sceneBackground = b + kArenaBackgroundOffset;
  GameArena.fileBuffer = b + kArenaFileBufferOffset;
  GameArena.speechBuffer = b + kArenaSpeechOffset;
  GameArena.inventoryStrip = b + kArenaStripOffset;
  GameArena.rightHead = b + kArenaRightHeadOffset;
  GameArena.leftHead = b + kArenaLeftHeadOffset;
  SceneRegions.background = GameArena.sceneBackground;
  // Each capacity is the distance to the next region, here 3505364 - 2530000 = 975364 bytes.
  // Moving or inserting a region therefore changes these limits, and the subtraction must keep
  // naming the region that directly follows.
  SceneRegions.backgroundCapacity = kArenaFileBufferOffset - kArenaBackgroundOffset;
  TextReader.buffer = reinterpret_cast<char*>(GameArena.fileBuffer);
  TextReader.capacity = int32_t(kArenaSpeechOffset - kArenaFileBufferOffset);
  HeroPicture.picture = GameArena.heroWorkPicture;
  HeroPicture.capacity = kArenaBackgroundOffset - kArenaHeroWorkOffset;
}

void AllocateArena() {
  // Later runs return here and reuse the block, so its contents survive from one run to the next.
  // FreezeScreen depends on this when it reads the previous background's size.
  if (GameArena.block) return;
  // A caller-supplied allocator replaces calloc entirely; only the calloc path promises zeroed
  // bytes.
  void* block = GameArena.allocate ? GameArena.allocate(kGameArenaBytes)
                                   : std::calloc(kGameArenaBytes, 1);
  if (!block) FatalError("Out of memory: the game arena needs 4565332 bytes");
  GameArena.block = static_cast<uint8_t*>(block);
  ++GameArena.allocations;
}

void ResetRunFlags() {
  VerbState.pointerEnabled = 1;
  PlayState.pointerParked = 0;
  PlayState.pauseMenuOpen = 0;
  {
    // Changes to ScreenObjectList are made under the display lock, here and where SetUpGameRun
    // empties it. The inner block releases the lock before the remaining flags are set.
    std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
    ScreenObjectList.PointerOverCapture = 0;
    ScreenObjectList.CaptureSwitch = 0;
  }
  FadeInPending = 0;
  MusicState.sceneCategory = 0;
  ShadowSettings.on = 1;
}

void MakeRunNames() {
  // The first scene's name is cut at its first "." after the first character.
  char scene[kRunNameSize];
  // From "SC001" this makes "SC001.CCG", then "SC001.PHK" and "SC001.PH2", and last the path
  // InstallDir + "DATA\SC001.PH2". The order matters, as both archive names are cut from sceneName
  // and the path ends in the second of them.
  CopyText(scene, kFirstScene);
  if (char* dot = std::strchr(scene + 1, '.')) *dot = 0;
  AppendText(scene, ".CCG");
  CopyText(GameRun.sceneName, scene);
  MakeSceneArchiveName(GameRun.sceneArchiveName, GameRun.sceneName, "PHK");
  MakeSceneArchiveName(GameRun.secondArchiveName, GameRun.sceneName, "PH2");
  CopyText(GameRun.secondArchivePath, AppPaths.InstallDir);
  AppendText(GameRun.secondArchivePath, "DATA\\");
  AppendText(GameRun.secondArchivePath, GameRun.secondArchiveName);
}

int32_t OpenRunArchive(const char* root, const char* name) {
  // The path is built in the shared name buffer, which each call overwrites. Neither argument may
  // point into that buffer: the name would be lost as soon as the root is copied.
  CopyText(AppPaths.SharedName, root);
  AppendText(AppPaths.SharedName, name);
  const int32_t archive = OpenPak(AppPaths.SharedName, nullptr);
  // Any negative result is reduced to -1, so the archive handles hold a single value for "not
  // open".
  return archive < 0 ? -1 : archive;
}

void LoadBusyFramesAndPointer() {
  for (size_t i = 0; i < kBusyPointerFrameSlots; ++i) {
    char name[32];
    // Slot i holds the file numbered 2 * i, so slot 3 gets CD06.BM. The odd numbers are not read.
    CopyText(name, MakeNumberedName("CD", int16_t(2 * i), ".BM", 2));
    LoadSlot(name, reinterpret_cast<uint8_t*>(BusyPointerFrames[i].data()),
             uint32_t(kBusyPointerFrameBytes), PictureKind::Picture16);
  }
  LoadSlot("WSK.BM", InterfacePictures.pointer, 0);
  // PointerSprite borrows the fixed slot and does not own it, so this pointer must not be freed.
  PointerSprite.picture = InterfacePictures.pointer[0];
  LoadElementList();
  // The hold stays on for the loading steps that follow; ClearPreviousScene sets it once more and
  // drops it when the old scene is gone.
  PlayState.pointerHold = 1;
}

// One row describes one hero face. The two stems are completed with a single digit, 1 to 3 for the
// eyes and 1 to 5 for the mouths, and the coordinates go unchanged into the Face.
struct HeroFaceSource {
  const char* name;
  const char* picture;
  int16_t eyeX, eyeY;
  const char* eyeStem;
  int16_t mouthX, mouthY;
  const char* mouthStem;
};
constexpr HeroFaceSource kHeroFaces[2] = {
    {"VOSK", "FACEV.PBM", 34, 48, "OCVO", 35, 72, "USVO"},
    {"VOSKWOJ", "FACEVOW.PBM", 37, 45, "OVOW", 35, 71, "UVOW"},
};

void LoadHeroFaces(bool firstGame) {
  for (size_t slot = 0; slot < 2; ++slot) {
    const HeroFaceSource& s = kHeroFaces[slot];
    Face& face = Faces.f[slot];
    // The heap pictures are read on the first run and kept, while the name and the positions below
    // are written again on each run. The row index in kHeroFaces is also the slot in Faces, so the
    // two rows must not be swapped.
    if (firstGame) {
      face.pictureBytes = uint32_t(std::max<int32_t>(LoadPackedAlloc(s.picture, &face.picture), 0));
      for (int16_t i = 0; i < 3; ++i)
        face.eyeBytes[size_t(i)] =
            LoadNumberedAlloc(s.eyeStem, int16_t(i + 1), 1, &face.eyes[size_t(i)]);
      for (int16_t i = 0; i < 5; ++i)
        face.mouthBytes[size_t(i)] =
            LoadNumberedAlloc(s.mouthStem, int16_t(i + 1), 1, &face.mouths[size_t(i)]);
    }
    CopyText(face.name, s.name);
    face.eyeX = s.eyeX;
    face.eyeY = s.eyeY;
    face.mouthX = s.mouthX;
    face.mouthY = s.mouthY;
  }
}

void LoadPlayScreenPictures() {
  InterfacePicturesData& p = InterfacePictures;
  LoadSlot("TOPMGR.BM", p.menuBar, 0);
  LoadSlot("OPTGR.BM", p.optionsButton, 0);
  LoadSlot("L_ARROW.BM", p.stripArrows, 0);
  LoadSlot("R_ARROW.BM", p.stripArrows, 1);
  LoadSlot("BELKA.BM", p.stripBackground, 0);
  // The strip is drawn after its background and both arrows have been read into their slots; keep
  // these loads ahead of it.
  DrawInventoryStrip();
  LoadSlot("RAMKA.BM", p.frame, 0);
  LoadSlot("SPLUWA_2.BM", p.shootHover, 0);
  LoadNumbered(p.shootFrames, 0, "KOLT", 1, 4, 2);
  const int32_t shadow = LoadSlot("CIEN1.BM", p.shadow, 0, PictureKind::Picture8);
  // This points into a fixed slot, unlike the other shadow pictures, which own heap blocks, so it
  // must not be freed. It is set even when the load failed; the byte count of 0 is then the sign
  // that there is no picture.
  HeroShadowSets.single = p.shadow[0];
  HeroShadowSets.singleBytes = shadow > 0 ? uint32_t(shadow) : 0;
}

// Called on the first run only, since the blocks are kept until the process ends. It reads 5 x 12
// walking shadows and 17 rotation shadows, each file n into index n - 1.
void LoadShadowsAndSounds() {
  static constexpr const char* kWalkStems[5] = {"SH_FR", "SH_PR", "SH_BA", "SHSFR", "SHSBA"};
  HeroShadowSetsData& s = HeroShadowSets;
  for (size_t set = 0; set < 5; ++set)
    for (int16_t n = 1; n <= 12; ++n) LoadShadow(kWalkStems[set], n, s.walk[set][size_t(n - 1)]);
  // Four rows of four from 16 down to 1, then the seventeenth.
  for (int16_t n = 16; n >= 1; --n) LoadShadow("SHROT", n, s.rotationPictures[size_t(n - 1)]);
  LoadShadow("SHROT", 17, s.rotationPictures[16]);
  // The rows hold indexes and not pointers, so linking them works the same whether or not a
  // picture could be read.
  LinkShadowRows();
  TestSounds.sfxBytes = LoadSoundAlloc("SFX.S16", &TestSounds.sfx);
  TestSounds.talkBytes = LoadSoundAlloc("TALK.S16", &TestSounds.talk);
}

void MakeFadeFrameNames() {
  // A finished name such as "FIR07.bm" takes 8 characters and the terminator, which leaves room in
  // the 14-byte entry. Only the names are made here; no picture is loaded.
  for (int16_t i = 0; i < 32; ++i)
    CopyText(FadeFrameNames[size_t(i)].data(), FadeFrameNames[size_t(i)].size(),
             MakeNumberedName("FIR", i, ".bm", 2));
}

void LoadCursorFrames() {
  InterfacePicturesData& p = InterfacePictures;
  LoadNumbered(p.pointerFrames, 0, "WSK0", 0, 9, 1);
  LoadNumbered(p.hitFrames, 0, "FIS", 0, 10, 2);
  LoadNumbered(p.takeFrames, 0, "HAN", 1, 10, 2);
  // The 14 slots are filled in two parts, 9 + 5, and the lenses below follow the same split.
  // LUPA01 and MASKA01 thus share index 0, and BLIR00 and M00 share index 9; a change to one set
  // has to be made in the other.
  LoadNumbered(p.lookFrames, 0, "LUPA0", 1, 9, 1);
  LoadNumbered(p.lookFrames, 9, "BLIR0", 0, 5, 1);
  LoadNumbered(p.lookLenses, 0, "MASKA0", 1, 9, 1, PictureKind::Picture8);
  LoadNumbered(p.lookLenses, 9, "M0", 0, 5, 1, PictureKind::Picture8);
  // The zeros in the stem are part of the file name and the number adds two digits more: "STDN00"
  // with 1 gives STDN0001, while "LEFT0" with 1 gives LEFT001.
  LoadNumbered(p.exitDown, 0, "STDN00", 1, 15, 2);
  LoadNumbered(p.exitUp, 0, "STUP00", 1, 15, 2);
  LoadNumbered(p.exitLeft, 0, "LEFT0", 1, 15, 2);
  LoadNumbered(p.exitRight, 0, "RIGHT", 1, 15, 2);
  LoadNumbered(p.exitIn, 0, "TOIN00", 1, 15, 2);
  LoadNumbered(p.exitOut, 0, "TOUT00", 1, 15, 2);
  LoadNumbered(p.scrollLeft, 0, "SCLF00", 1, 15, 2);
  LoadNumbered(p.scrollRight, 0, "SCRG00", 1, 15, 2);
  LoadSlot("RAMA.BM", p.sliderTrack, 0);
  LoadSlot("SUWAK.BM", p.sliderKnob, 0);
  // The position in this list is the slot number, so width 220 lies in slot 0 and 316 in slot 6.
  // The count must stay equal to the seven slots of cornerMasks.
  static constexpr int16_t kCornerWidths[7] = {220, 240, 260, 280, 300, 310, 316};
  for (size_t i = 0; i < 7; ++i) {
    char name[32];
    CopyText(name, MakeNumberedName("CM", kCornerWidths[i], ".BIN", 1));
    LoadSlot(name, p.cornerMasks, i, PictureKind::Raw);
  }
}

void StartGameTimers() {
  // In a window, the 14 ms tick asks the platform whether the pointer is over it.
  SetScreenPointerQuery(&platform::GetWindowAndPointer);
  // The pointer query is set before either timer starts, so the first tick already finds it. Slot
  // numbers 1 and 2 must match those that EndGameRun stops.
  StartTimerSlot(1, 5, GameTick, 1);
  StartTimerSlot(2, 14, ScrollAndFadeTick, 1);
}

void ClearPreviousScene() {
  // Both timers are already running when this function is called, so the hold is raised before the
  // lists are taken apart and dropped only when they are empty.
  PlayState.pointerHold = 1;
  // The seed is the clock in seconds, so two runs begun within the same second draw the same
  // random sequence.
  std::srand(unsigned(std::time(nullptr)));
  // The last scene of the previous run (SC001 again, after the end film) still holds its
  // blocks: they are freed, not only forgotten.
  FreePersons();
  FreeSceneSounds();
  ClearSceneElements();
  FreeAnimas();
  SceneSamples.count = 0;
  // The count returns to where scene faces begin, which drops the previous scene's faces from it.
  // The hero's faces in slots 0 and 1 were filled earlier in the set-up by LoadHeroFaces.
  Faces.count = kFirstSceneFace;
  PlayState.pointerHold = 0;
}

void OpenSceneArchives() {
  const char* root = AppState.filmsOnDisk ? AppPaths.InstallDir : Options.MovieRoot;
  // The path needs a buffer of its own, because OpenRunArchive writes its result into
  // AppPaths.SharedName.
  char path[kSharedNameSize];
  CopyText(path, "ACTION\\");
  AppendText(path, GameRun.sceneArchiveName);
  GameArchives.scene = OpenRunArchive(root, path);
  // Both fields are reset before the test, so a run without the second archive does not keep the
  // handle or the flag of an earlier run.
  GameArchives.second = -1;
  GameRun.secondArchivePresent = 0;
  // The second archive is optional: a missing file is passed over without trying to open it. Its
  // path is already complete, so it goes straight to OpenPak.
  if (FileExists(GameRun.secondArchivePath)) {
    const int32_t second = OpenPak(GameRun.secondArchivePath, nullptr);
    GameArchives.second = second < 0 ? -1 : second;
    GameRun.secondArchivePresent = second >= 0 ? 1 : 0;
  }
}

// The screen as it stands becomes the composition picture while the first scene loads.
void FreezeScreen(bool firstGame) {
  // The composition region is left alone from here on and the second region takes its role.
  // PointArenaRegions undoes this at the start of the next run.
  GameArena.compositionPicture = GameArena.secondPicture;
  if (firstGame) return;  // no background has been read yet
  // The arena still holds the background of the previous run, whose first two words are its width
  // and height. This works only before LoadScene puts a new background there.
  const uint8_t* background = GameArena.sceneBackground;
  // A scene can be wider than the screen, for instance 1016 pixels, so both sizes are cut to the
  // back buffer before the screen is read.
  const uint16_t w = std::min<uint16_t>(Le16(background), uint16_t(kBackBufferWidth));
  const uint16_t h = std::min<uint16_t>(Le16(background + 2), uint16_t(kBackBufferHeight));
  uint8_t* copy = GameArena.compositionPicture;
  // The copy gets the same layout as other 16-bit pictures: width and height as two little-endian
  // words, then the pixels from byte 4.
  StoreLe16(copy, w);
  StoreLe16(copy + 2, h);
  SaveRect(0, 0, int16_t(w), int16_t(h), w, 0, 0, reinterpret_cast<uint16_t*>(copy + 4));
}

void CreatePointerObjects() {
  // Both objects are made anew on each run, because SetUpGameRun empties the object list and the
  // old ids mean nothing afterwards. The pictures they show lie in fixed slots and stay valid for
  // the whole process.
  InterfacePictures.frameObject =
      AddSprite(InterfacePictures.frame[0], kFrameObjectDepth, kKeepScale, 0, 0, kSceneWidth,
                kBackBufferHeight, 0);
  PointerSprite.objectId = AddSprite(PointerSprite.picture, kPointerDepth, kKeepScale, 0, 0,
                                     kSceneWidth, kBackBufferHeight, 0);
}

}  // namespace

int32_t LoadArchivePicture(int32_t archive, const char* name, void* buffer, uint32_t capacity) {
  const int64_t size = GetPakFileSize(archive, name);
  // A failed size lookup returns before the buffer is touched, whereas a failed read further down
  // comes after the clearing, so the old contents are gone by then.
  if (size < 0) return int32_t(size);
  if (size > int64_t(capacity)) SceneDataError("File too large: %s\n", name);
  // The whole buffer is cleared and not just the part the file fills. A 4000-byte file in a
  // 4108-byte slot leaves 108 zero bytes, with nothing left over from an earlier picture.
  std::memset(buffer, 0, capacity);
  const int32_t r = LoadPakFile(archive, name, buffer, capacity);
  return r < 0 ? r : int32_t(size);
}

int32_t LoadInterfacePicture(const char* name, void* buffer, uint32_t capacity) {
  return LoadArchivePicture(GameArchives.interface, name, buffer, capacity);
}

int32_t LoadInterfaceFileAlloc(const char* name, uint8_t** slot) {
  // The slot must hold null or a block from the C heap, as it is freed at once, before it is known
  // whether the new file exists. Any other copy of the old pointer is dangling after this.
  std::free(*slot);
  *slot = nullptr;
  const int64_t size = GetPakFileSize(GameArchives.interface, name);
  if (size < 0) return int32_t(size);
  // The block is rounded to an even size with at least one spare byte: 5 bytes give 6, and 6 give
  // 8. An empty file still gets 2 bytes, so calloc is never asked for zero. The spare bytes stay
  // zero because the read is limited to the file size.
  const uint64_t bytes = uint64_t(size) / 2 * 2 + 2;
  auto* block = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (!block) SceneDataError("Memory allocation error (%s)\n", name);
  const int32_t r = LoadPakFile(GameArchives.interface, name, block, uint32_t(size));
  // The slot was set to null above and is filled only on success, so freeing the local block is
  // all the cleaning up that is needed.
  if (r < 0) {
    std::free(block);
    return r;
  }
  *slot = block;
  return int32_t(size);
}

bool MakeSceneArchiveName(char* out, size_t size, const char* sceneName,
                          const char* extension) {
  if (!out || size == 0) return false;
  // The result is emptied first, so each later failure leaves an empty string. It also means that
  // out must not overlap sceneName, whose length is read afterwards.
  out[0] = 0;
  const size_t length = sceneName ? std::strlen(sceneName) : 0;
  const size_t keep = length >= 3 ? length - 3 : 0;
  // For "SC001.CCG" keep is 6, and 6 + 3 = 9 characters fit into 15 bytes. The test is >= to leave
  // room for the terminator: 11 + 3 = 14 still fits, 12 + 3 = 15 is refused.
  if (length < 3 || keep + std::strlen(extension) >= size) return false;
  std::memcpy(out, sceneName, keep);
  out[keep] = 0;
  return AppendText(out, size, extension);
}

void SetUpGameRun() {
  // Read once at the start; the global flag is cleared only at the very end, after the steps that
  // depend on it.
  const bool firstGame = GameRun.firstGame != 0;
  AllocateArena();
  PointArenaRegions();
  ResetRunFlags();
  if (MusicEnabled) MakeMusicPath(MusicState.path, sizeof MusicState.path, "TR02-22.PMS");
  MakeRunNames();

  // The archives must be open before any picture is loaded, because the interface loaders read
  // through GameArchives.interface.
  GameArchives.interface = OpenRunArchive(AppPaths.InstallDir, "RESOURCE\\RESOURCE.PAK");
  GameArchives.global = OpenRunArchive(AppPaths.InstallDir, "GLOBAL.PAK");

  LoadBusyFramesAndPointer();
  LoadHeroFaces(firstGame);
  LoadPlayScreenPictures();
  if (firstGame) LoadShadowsAndSounds();
  MakeFadeFrameNames();
  LoadCursorFrames();
  SetGameRunTexts(uint8_t(LanguageVersion));
  DefaultReplies.index = 0;

  {
    // The list is emptied before the timers start, so the ticks do not meet objects left from the
    // previous run.
    std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
    ScreenObjectList.Count = 0;
  }
  LoadHeroSprites();
  WipeScreenClosedFast();
  StartGameTimers();
  ClearPreviousScene();
  OpenSceneArchives();

  // The variables must be loaded before GUN is asked for, since its value chooses between the two
  // sets of verb icons.
  LoadGameVariables();
  if (GetGameVariable("GUN") == 0)
    LoadVerbIconsNormal();
  else
    LoadVerbIconsGun();

  // Has to come before LoadScene, as it takes its size from the background that is still in the
  // arena.
  FreezeScreen(firstGame);
  PlayState.restoreFromSave = 0;
  BusyPointerVisible = 0;
  // LoadScene gets a local copy, so its argument does not change if GameRun.sceneName is written
  // while it runs.
  char scene[kRunNameSize];
  CopyText(scene, GameRun.sceneName);
  // The request holds the current scene, which the saves record: a game played before
  // this one in the program must not leave its last scene there.
  CopyText(SceneChangeRequest.sceneName, GameRun.sceneName);
  LoadScene(scene);
  CreatePointerObjects();
  // The flag is cleared before LoadScene and raised only after it, so the first scene is loaded as
  // for a new game and the restore is left pending for the time after the set-up.
  if (AppState.frontEndChoice == 3) PlayState.restoreFromSave = 1;
  GameRun.firstGame = 0;
}

// Only the timers are stopped. The arena and the heap pictures stay for the next run, and the last
// scene's blocks are freed by ClearPreviousScene when that run is set up.
void EndGameRun() {
  StopTimerSlot(1);
  StopTimerSlot(2);
}

void RunGame(int32_t, const char*) {
  SetUpGameRun();
  GameLoop();
  EndGameRun();
}

// ---------------------------------------------------------------- texts

namespace {

// The texts are written here in UTF-8 and stored in the build's code page: German in code
// page 437, Polish in Mazovia. Only the letters the texts use are in the tables.
struct CodePageLetter {
  // The literal is a UTF-8 sequence of more than one byte that becomes a single byte, so the
  // source must be compiled with UTF-8 strings for the comparison in Encode to match.
  const char* utf8;
  uint8_t byte;
};
constexpr CodePageLetter kCp437[] = {
    {"ä", 0x84}, {"ö", 0x94}, {"ü", 0x81}, {"ß", 0xE1}, {"Ä", 0x8E}, {"Ö", 0x99}, {"Ü", 0x9A},
};
constexpr CodePageLetter kMazovia[] = {
    {"ą", 0x86}, {"ć", 0x8D}, {"ę", 0x91}, {"ł", 0x92}, {"ń", 0xA4}, {"ó", 0xA2},
    {"ś", 0x9E}, {"ź", 0xA6}, {"ż", 0xA7}, {"Ą", 0x8F}, {"Ć", 0x95}, {"Ę", 0x90},
    {"Ł", 0x9C}, {"Ń", 0xA5}, {"Ó", 0xA3}, {"Ś", 0x98}, {"Ź", 0xA0}, {"Ż", 0xA1},
};

template <size_t N>
void Encode(char* out, size_t size, const char* utf8, const CodePageLetter (&table)[N]) {
  // Copies ASCII as it is and replaces each listed letter by one byte, so the output is never
  // longer than the input: "möchten" goes from 8 bytes to 7. A text that is too long is cut at
  // size - 1. The size must be at least 1, as the terminator is written in any case.
  size_t o = 0;
  for (const char* p = utf8; *p && o + 1 < size;) {
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and
    // pass the test for ASCII.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      out[o++] = char(c);
      ++p;
      continue;
    }
    const CodePageLetter* hit = nullptr;
    // The search does not stop at the first match, which makes no difference as long as the
    // letters in a table are distinct.
    for (const CodePageLetter& l : table)
      if (std::strncmp(p, l.utf8, std::strlen(l.utf8)) == 0) hit = &l;
    if (hit) {
      out[o++] = char(hit->byte);
      p += std::strlen(hit->utf8);
    } else {
      out[o++] = '?';  // a letter the tables lack; never in the texts below
      ++p;
      while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
    }
  }
  out[o] = 0;
}

// Entries 0, 9 to 18 and 35 are the same in every language.
constexpr const char* kEnglishTexts[kInterfaceTextCount] = {
    "/2- Vosk Quorvan -", "Load a game", "Save the game", "Game controls", "Audio controls",
    "Quit playing", "Resume game", "Which game would you like to reload=?",
    "Select position to save to:", "", "", "", "", "", "", "", "", "", "", "Cancel",
    "Game controls", "Walk speed", "Talk interruption", "Dialogue subtitles", "On", "Off",
    "Main menu", "Audio controls", "Music volume", "SFX volume", "Talking volume",
    "Are you sure you want to quit playing=?", " Yes ", " No ", "About game", "Ok",
    "Start a new game", "Show bullet", "Reverse stereo", "OPEN ERROR:|", "WRITE ERROR=!",
    "READ ERROR=!", " REPEAT ", "  QUIT  ", "Decrease music volume during dialogue",
    "Pseudo surround music"};

// The entry is used unchecked as an index into InterfaceTexts, so it must stay below
// kInterfaceTextCount. An entry without a row keeps the English text copied beforehand.
struct TranslatedText {
  int16_t entry;
  const char* german;
  const char* polish;
};
constexpr TranslatedText kTranslatedTexts[] = {
    {1, "Spiel laden", "Załaduj grę"},
    {2, "Aktuelles Spiel speichern", "Zapisz aktualną grę"},
    {3, "Spielsteuerung", "Opcje gry"},
    {4, "Audio-Steuerung", "Opcje audio"},
    {5, "Spiel beenden", "Zakończ grę"},
    {6, "Spiel fortsetzen", "Wróć do gry"},
    {7, "Welches Spiel möchten Sie laden=?", "Którą grę chcesz załadować=?"},
    {8, "Wählen Sie eine Speicherposition für:", "Wybierz pozycję do zapisu:"},
    {19, "Abbruch", "Anuluj"},
    {20, "Spielsteuerung", "Opcje gry"},
    {21, "Laufgeschwindigkeit", "Szybkość chodu"},
    {22, "Sprachunterbrechung", "Przerywanie mowy"},
    {23, "Dialogtext", "Pokazać teksty"},
    {24, "An", "Tak"},
    {25, "Aus", "Nie"},
    {26, "Hauptmenü", "Menu główne"},
    {27, "Audio-Steuerung", "Opcje Audio"},
    {28, "Musiklautstärke", "Głośność muzyki"},
    {29, "SFX Lautstärke", "Głośność efektów"},
    {30, "Sprachausgabe Lautstärke", "Głośność mowy"},
    {31, "Sind Sie sicher, daß Sie nicht mehr spielen möchten=?",
     "Czy na pewno chcesz zakończyć grę=?"},
    {32, " Ja ", " Tak "},
    {33, " Nein ", " Nie "},
    {34, "Spiel-Info", "O grze"},
    {36, "Neues Spiel beginnen", "Wznów demo"},
    {37, "Patrone zeigen", "Pokazać nabój"},
    {38, "Stereo umkehren", "Zamienić kanały stereo"},
    {39, "FEHLER BEIM ÖFFNEN DER DATEI:|", "BŁĄD OTWARCIA PLIKU:|"},
    {40, "SCHREIBFEHLER=!", "BŁĄD PODCZAS ZAPISU=!"},
    {41, "LESEFEHLER=!", "BŁĄD PODCZAS ODCZYTU=!"},
    {42, "WIEDERHOLEN", "POWTÓRZ"},
    {43, " ABBRECHEN ", "ZAKOŃCZ"},
    {44, "Leisere Musik beim Dialog", "Ściszać muzykę podczas dialogów"},
    {45, "Pseudo-Surround Musik", "Pseudo surround muzyki"},
};

// The order of the verbs must match the pointer list in SetLanguage, and each width belongs to the
// reply with the same index.
struct LanguageSet {
  const char* verbs[5];  // pointing, take, hit, look, shoot
  const char* title;
  const char* autoSave;
  const char* quickSave;
  const char* replies[3];
  int16_t widths[3];
};
constexpr LanguageSet kEnglish = {
    {"Pointer", "Take", "Hit", "Examine", "Colt"},
    "/3SELECT",
    "AUTOSAVE",
    "Quick Save",
    {"That won't amount to anythin'.", "A guy could do somethin' good with that.", "Bad idea."},
    {280, 275, 80}};
constexpr LanguageSet kGerman = {
    {"Gehe zu, Sprechen", "Nehmen", "Schlagen", "Betrachten", "Waffe"},
    "/3AUSWAHL",
    "AUTOSAVE",
    "Schnellspeichern",
    {"So wird das wohl nichts.", "Damit kann man sicherlich etwas gescheiteres anstellen.",
     "Keine gute Idee."},
    {220, 275, 150}};
// The two accented verbs are stored plain; their letter is put in after the copy.
constexpr LanguageSet kPolish = {
    {"Wskaznik", "Zabierz", "Uderz", "Sprawdz", "Colt"},
    "/3WYBIERZ",
    "AUTO - ZAPIS",
    "Szybki Zapis",
    {"Nie mogę tego tu zostawić.", "To jeszcze może się przydać.", "Bardzo głupi pomysł."},
    {245, 265, 185}};
// The same byte that kMazovia gives for this letter; SetGameRunTexts writes it straight into the
// finished text.
constexpr char kMazoviaSmallZAcute = char(0xA6);

template <size_t N>
void SetLanguage(const LanguageSet& set, const CodePageLetter (&table)[N]) {
  char* verbs[5] = {GameTexts.pointingVerb, GameTexts.takeVerb, GameTexts.hitVerb,
                    GameTexts.lookVerb, GameTexts.shootVerb};
  for (size_t i = 0; i < 5; ++i) Encode(verbs[i], kGameTextSize, set.verbs[i], table);
  Encode(GameTexts.verbMenuTitle, kGameTextSize, set.title, table);
  Encode(GameTexts.autoSaveName, kGameTextSize, set.autoSave, table);
  Encode(GameTexts.quickSavePrefix, kGameTextSize, set.quickSave, table);
  for (size_t i = 0; i < 3; ++i) {
    Encode(DefaultReplies.r[i].text, kDefaultReplySize, set.replies[i], table);
    // Text and width change together, while the voice name of each reply is left as initialised.
    DefaultReplies.r[i].width = set.widths[i];
  }
}

}  // namespace

void SetGameRunTexts(uint8_t language) {
  // The English texts are written first for each language, so entries without a translation are
  // filled and nothing remains from a language set earlier.
  for (size_t i = 0; i < kInterfaceTextCount; ++i)
    CopyText(InterfaceTexts[i].data(), kInterfaceTextSize, kEnglishTexts[i]);
  if (language == 'D' || language == 'P')
    for (const TranslatedText& t : kTranslatedTexts) {
      char* out = InterfaceTexts[size_t(t.entry)].data();
      if (language == 'D')
        Encode(out, kInterfaceTextSize, t.german, kCp437);
      else
        Encode(out, kInterfaceTextSize, t.polish, kMazovia);
    }

  if (language == 'E') {
    SetLanguage(kEnglish, kCp437);
  } else if (language == 'D') {
    SetLanguage(kGerman, kCp437);
  } else if (language == 'P') {
    SetLanguage(kPolish, kMazovia);
    // The letter replaces the plain z, at index 4 in "Wskaznik" and index 6 in "Sprawdz". It must
    // follow SetLanguage, which would overwrite it, and the indexes must be adjusted if either
    // word changes.
    GameTexts.pointingVerb[4] = kMazoviaSmallZAcute;
    GameTexts.lookVerb[6] = kMazoviaSmallZAcute;
  }
}
