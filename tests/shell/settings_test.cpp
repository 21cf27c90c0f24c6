// The game's settings on the in-memory store: the options record's bytes, the start-up
// table, the saves and the install folder's bound.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "shell/names.h"

using platform::SettingsValue;
using platform::ValueType;
using Bytes = std::vector<uint8_t>;

namespace {

// What the defaults look like on disk: SoundOn still 0 (sound starts later) and an empty
// MovieRoot, because the record is written before the movie root is set.
const Bytes kGoldenDefaults = [] {
  // Twelve little-endian words: 0, 1, 1, 1, 1, 35, 32, 64, 0, 1, 1, 1. The sixth, 0x23, is
  // MusicVol, so its default is 35.
  Bytes b = {0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x23, 0x00,
             0x20, 0x00, 0x40, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00};
  // The words take 24 bytes; the resize adds the 14 zero bytes of the empty MovieRoot, which makes
  // 38.
  b.resize(kOptionsRecordSize, 0x00);
  return b;
}();

// A stored record with a distinct value in every word and a MovieRoot of its own.
const Bytes kCustom = [] {
  Bytes b;
  for (int i = 0; i < 12; ++i) {
    // Word i is i * 0x100 + 0x10 + i, so word 5 is stored as 15 05 and reads 0x0515. The two bytes
    // of a word differ, so a swapped byte order shows.
    b.push_back(uint8_t(0x10 + i));
    b.push_back(uint8_t(i));
  }
  // The text has 8 characters and the array 14; the language fills the rest with zeros, so the
  // insert below copies a complete, terminated field.
  const char root[14] = "D:\\VOSK\\";
  b.insert(b.end(), root, root + 14);
  return b;
}();

// Works on its own copy of the record. The field is zeroed first because a shorter root would
// otherwise keep the old tail: "C:\" laid over "D:\VOSK\" would read "C:\VOSK\". The record must
// have its 38 bytes, and the root at most 13 characters to stay terminated.
Bytes WithMovieRoot(Bytes record, const char* root) {
  std::memset(record.data() + 24, 0, 14);
  std::memcpy(record.data() + 24, root, std::strlen(root));
  return record;
}

constexpr auto Text = &SettingsValue::Text;
constexpr auto Number = &SettingsValue::Number;
constexpr auto Blob = &SettingsValue::Binary;

Bytes Encoded(const OptionsRecord& r) {
  auto a = EncodeOptions(r);
  return Bytes(a.begin(), a.end());
}

// Indexing the store creates the key when it is absent, so a call is enough to set the key up. A
// test of the missing key must not call this, not even to look.
fake::StoredKey& Key() { return fake::SettingsStore()[kProductKey]; }

// Uses find, so that looking does not create a key the test expects to be absent. A missing key
// and a missing value both give nullopt; the type of the value is not checked.
std::optional<Bytes> StoredConfig() {
  auto k = fake::SettingsStore().find(kProductKey);
  if (k == fake::SettingsStore().end()) return std::nullopt;
  auto v = k->second.values.find("Config");
  if (v == k->second.values.end()) return std::nullopt;
  return v->second.bytes;
}

// Turns bytes into text so that a failed comparison prints them: 0x0A, 0x1B becomes "0a 1b ". A
// missing value gives "(none)", which keeps it apart from a stored value of no bytes, an empty
// string.
std::string Hex(const std::optional<Bytes>& b) {
  if (!b) return "(none)";
  std::string s;
  char buf[4];
  for (uint8_t x : *b) {
    std::snprintf(buf, sizeof buf, "%02x ", x);
    s += buf;
  }
  return s;
}

class Settings : public ShellTest {};

// ---------------------------------------------------------------- the record's bytes

TEST_F(Settings, DefaultsEncodeToTheGoldenBytes) {
  // SetDefaultOptions does not touch SoundOn and MovieRoot, so their zeros in the golden bytes
  // come from the record's own initial state.
  OptionsRecord r;
  SetDefaultOptions(r);
  EXPECT_EQ(Hex(Encoded(r)), Hex(kGoldenDefaults));
}

TEST_F(Settings, DefaultsLeaveSoundOnAndMovieRootAlone) {
  OptionsRecord r;
  r.SoundOn = 7;
  std::strcpy(r.MovieRoot, ".\\");
  SetDefaultOptions(r);
  EXPECT_EQ(r.SoundOn, 7) << "start-up sets it from the sound start";
  EXPECT_STREQ(r.MovieRoot, ".\\");
}

TEST_F(Settings, RecordIsLittleEndianWordsThenMovieRoot) {
  OptionsRecord r = DecodeOptions(kCustom.data());
  EXPECT_EQ(r.SoundOn, 0x0010);
  EXPECT_EQ(r.TalkOnOff, 0x0111) << "low byte first";
  EXPECT_EQ(r.MusicVol, 0x0515);
  EXPECT_EQ(r.MusDownOnOff, 0x0B1B);
  EXPECT_STREQ(r.MovieRoot, "D:\\VOSK\\");
  EXPECT_EQ(Hex(Encoded(r)), Hex(kCustom)) << "decode and encode are inverse";
}

TEST_F(Settings, DecodedMovieRootIsAlwaysTerminated) {
  // No input byte is zero, so the terminator has to come from DecodeOptions: a field of 14 bytes
  // leaves 13 characters.
  Bytes b(kOptionsRecordSize, 'A');
  OptionsRecord r = DecodeOptions(b.data());
  EXPECT_EQ(std::strlen(r.MovieRoot), 13u) << "a stored root without its terminator";
}

// ---------------------------------------------------------------- start-up table

struct StartCase {
  const char* what;
  bool key;
  bool writable;
  // An empty optional means that the value is not put in the store. The SettingsValue type lets a
  // row store a value of the wrong type as well.
  std::optional<SettingsValue> directory;
  std::optional<SettingsValue> inWindow;
  std::optional<SettingsValue> easyVer;
  std::optional<SettingsValue> config;
  // expected
  int32_t result;
  uint16_t windowed;
  int32_t easy;
  std::optional<Bytes> memory;  // the record after start-up; nullopt: all zero
  std::optional<Bytes> stored;  // "Config" in the store afterwards
  size_t writes;
  bool failedWrite = false;  // one line on standard error says the defaults were not stored
};

// On disk the root stays empty, while in memory it is "C:\" once an install folder is found. Rows
// with result 0 that fall back on the defaults expect kGoldenDefaults in memory too.
const Bytes kDefaultsInMemory = WithMovieRoot(kGoldenDefaults, "C:\\");

// The result follows the Directory value alone: without a usable one it is 0, though the flags and
// Config are still read. InWindow is cut to 16 bits: 65537 is 0x10001 and gives 1, 65536 is
// 0x10000 and gives 0, and the bytes 01 00 01 00 are 65537 again.
std::vector<StartCase> StartCases() {
  const SettingsValue dir = Text("/games/vq");
  return {
      {"Config of 37 bytes is replaced by the defaults", true, true, dir, Number(1), Number(0),
       Blob(Bytes(37, 0xAA)), 1, 1, 0, kDefaultsInMemory, kGoldenDefaults, 1},
      {"Config of 39 bytes is replaced by the defaults", true, true, dir, Number(0), Number(0),
       Blob(Bytes(39, 0xAA)), 1, 0, 0, kDefaultsInMemory, kGoldenDefaults, 1},
      {"no Config: the defaults are written", true, true, dir, std::nullopt, std::nullopt,
       std::nullopt, 1, 0, 0, kDefaultsInMemory, kGoldenDefaults, 1},
      {"Config stored as a number counts as missing", true, true, dir, std::nullopt,
       std::nullopt, Number(38), 1, 0, 0, kDefaultsInMemory, kGoldenDefaults, 1},
      {"Config of 38 bytes is read as stored, nothing written", true, true, dir, Number(1),
       Number(0), Blob(kCustom), 1, 1, 0, WithMovieRoot(kCustom, "C:\\"), kCustom, 0},
      {"InWindow 65537 keeps its low 16 bits: windowed", true, true, dir, Number(65537),
       std::nullopt, Blob(kCustom), 1, 1, 0, WithMovieRoot(kCustom, "C:\\"), kCustom, 0},
      {"InWindow 65536 keeps its low 16 bits: full screen", true, true, dir, Number(65536),
       std::nullopt, Blob(kCustom), 1, 0, 0, WithMovieRoot(kCustom, "C:\\"), kCustom, 0},
      {"InWindow 0x1234ABCD keeps 0xABCD", true, true, dir, Number(0x1234ABCD), std::nullopt,
       Blob(kCustom), 1, 0xABCD, 0, WithMovieRoot(kCustom, "C:\\"), kCustom, 0},
      {"InWindow as 4 little-endian bytes", true, true, dir, Blob({0x01, 0x00, 0x01, 0x00}),
       std::nullopt, Blob(kCustom), 1, 1, 0, WithMovieRoot(kCustom, "C:\\"), kCustom, 0},
      {"InWindow as a text is not a number", true, true, dir, Text("1"), std::nullopt,
       Blob(kCustom), 1, 0, 0, WithMovieRoot(kCustom, "C:\\"), kCustom, 0},
      {"EasyVer 7 gives the easy version as 1", true, true, dir, std::nullopt, Number(7),
       Blob(kCustom), 1, 0, 1, WithMovieRoot(kCustom, "C:\\"), kCustom, 0},
      {"EasyVer 0x80000000 is non-zero too", true, true, dir, std::nullopt,
       Number(0x80000000u), Blob(kCustom), 1, 0, 1, WithMovieRoot(kCustom, "C:\\"), kCustom, 0},
      {"the flags are read even when Config is missing", true, true, dir, Number(1), Number(3),
       std::nullopt, 1, 1, 1, kDefaultsInMemory, kGoldenDefaults, 1},
      {"no Directory: the other values are read all the same, nothing written", true, true,
       std::nullopt, Number(1), Number(1), Blob(kCustom), 0, 1, 1, kCustom, kCustom, 0},
      {"an empty Directory is no install folder; the missing Config is written", true, true,
       Text(""), Number(1), Number(1), std::nullopt, 0, 1, 1, kGoldenDefaults, kGoldenDefaults,
       1},
      {"a Directory that is not a text is no install folder", true, true, Number(5), Number(1),
       Number(1), std::nullopt, 0, 1, 1, kGoldenDefaults, kGoldenDefaults, 1},
      {"no key at all: everything 0, nothing created", false, true, std::nullopt, std::nullopt,
       std::nullopt, std::nullopt, 0, 0, 0, std::nullopt, std::nullopt, 0},
      {"readable, not writable: every value read, nothing written", true, false, dir,
       Number(1), Number(1), Blob(kCustom), 1, 1, 1, WithMovieRoot(kCustom, "C:\\"), kCustom, 0},
      {"readable, not writable, no Config: the flags read, the defaults used, not stored", true,
       false, dir, Number(1), Number(1), std::nullopt, 1, 1, 1, kDefaultsInMemory, std::nullopt,
       0, true},
  };
}

class StartUpSettings : public Settings, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUpSettings, LoadSettings) {
  const StartCase& c = GetParam();
  // Key() has to stay behind this condition, or the row without a key would get one.
  if (c.key) {
    fake::StoredKey& k = Key();
    k.writable = c.writable;
    if (c.directory) k.values["Directory"] = *c.directory;
    if (c.inWindow) k.values["InWindow"] = *c.inWindow;
    if (c.easyVer) k.values["EasyVer"] = *c.easyVer;
    if (c.config) k.values["Config"] = *c.config;
  }
  // A copy, because it must keep the state from before the call. Filling the store directly does
  // not count as a write, so the count checked below is that of LoadSettings.
  const auto before = fake::SettingsStore();

  EXPECT_EQ(LoadSettings(), c.result);
  EXPECT_EQ(AppState.windowed, c.windowed);
  EXPECT_EQ(AppState.easyVersion, c.easy);
  EXPECT_EQ(Hex(Encoded(Options)), Hex(c.memory ? *c.memory : Bytes(kOptionsRecordSize, 0)))
      << "the record in memory";
  EXPECT_EQ(Hex(StoredConfig()), Hex(c.stored)) << "Config in the store";
  EXPECT_EQ(fake::SettingsWrites(), c.writes);
  EXPECT_EQ(fake::Stderr(),
            c.failedWrite
                ? "Vosk Quorvan: the settings cannot be written; the default options are not stored\n"
                : "");
  EXPECT_EQ(fake::SettingsStore().size(), before.size()) << "no key is ever created";
  if (c.writes == 0) {
    ASSERT_EQ(fake::SettingsStore().count(kProductKey), before.count(kProductKey));
    // Without a key, the indexing would create one and before.at would throw.
    if (c.key) {
      EXPECT_EQ(fake::SettingsStore()[kProductKey].values.size(),
                before.at(kProductKey).values.size())
          << "no value added";
    }
  }
  if (c.result == 1) {
    // The stored folder has no backslash at its end; LoadSettings adds it.
    EXPECT_STREQ(AppPaths.InstallDir, "/games/vq\\");
  } else {
    EXPECT_STREQ(AppPaths.InstallDir, ".\\") << "left as start-up set it";
  }
}

// The names are Case0, Case1 and so on, since test names cannot hold the spaces of the
// descriptions. A row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Table, StartUpSettings, ::testing::ValuesIn(StartCases()),
                         [](const auto& p) { return "Case" + std::to_string(p.index); });

// ---------------------------------------------------------------- loading and saving

TEST_F(Settings, LoadConfigTakesOnlyAWholeRecord) {
  Key().values["Config"] = Blob(Bytes(37, 0xAA));
  OptionsRecord r;
  // MusicVol lies within the first 37 bytes, so a partial copy would turn the 99 into 0xAAAA.
  r.MusicVol = 99;
  std::strcpy(r.MovieRoot, "KEEP");
  EXPECT_EQ(LoadConfig(r), 0);
  EXPECT_EQ(r.MusicVol, 99) << "a short value must not leave part of itself in the record";
  EXPECT_STREQ(r.MovieRoot, "KEEP");

  Key().values["Config"] = Blob(kCustom);
  EXPECT_EQ(LoadConfig(r), 1);
  EXPECT_EQ(Hex(Encoded(r)), Hex(kCustom));
}

TEST_F(Settings, SaveConfigTable) {
  // The size is a count of bytes: 24 covers the twelve words and stops before MovieRoot, and 100
  // is cut to 38. Size 0 still returns 1 on a writable key, so success does not imply a write.
  struct Case { const char* what; bool key; bool writable; uint32_t size; int32_t result; std::optional<Bytes> stored; size_t writes; };
  OptionsRecord r = DecodeOptions(kCustom.data());
  const Case cases[] = {
      {"the whole record", true, true, 38, 1, kCustom, 1},
      {"size 0 opens the key and writes nothing", true, true, 0, 1, std::nullopt, 0},
      {"a shorter size writes the first bytes", true, true, 24, 1, Bytes(kCustom.begin(), kCustom.begin() + 24), 1},
      {"never more than the record", true, true, 100, 1, kCustom, 1},
      {"a key that cannot be written", true, false, 38, 0, std::nullopt, 0},
      {"no key", false, true, 38, 0, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole test, so each row must drop the key, the stored Config and the
    // write count of the row before.
    fake::Reset();
    if (c.key) Key().writable = c.writable;
    EXPECT_EQ(SaveConfig(r, c.size), c.result) << c.what;
    EXPECT_EQ(Hex(StoredConfig()), Hex(c.stored)) << c.what;
    EXPECT_EQ(fake::SettingsWrites(), c.writes) << c.what;
    EXPECT_EQ(fake::SettingsStore().count(kProductKey), c.key ? 1u : 0u) << c.what;
  }
}

TEST_F(Settings, SaveSettingsAfterAnOptionChangeWritesTheRecordWithTheStartUpRoot) {
  Key().values["Directory"] = Text("/games/vq");
  Key().values["InWindow"] = Number(1);
  Key().values["Config"] = Blob(kCustom);
  ASSERT_EQ(LoadSettings(), 1);
  // LoadSettings left "C:\" here. The saved root must be this later value, neither that one nor
  // the "D:\VOSK\" that was stored.
  CopyText(Options.MovieRoot, ".\\");  // what start-up does right after
  Options.MusicVol = 10;

  EXPECT_EQ(SaveSettings(), 1);
  Bytes want = WithMovieRoot(kCustom, ".\\");
  // MusicVol is word 5, at bytes 10 and 11. They held 15 05, so the high byte must be cleared too.
  want[10] = 10;
  want[11] = 0;
  ASSERT_TRUE(StoredConfig());
  EXPECT_EQ(StoredConfig()->size(), kOptionsRecordSize);
  EXPECT_EQ(Hex(StoredConfig()), Hex(want));
  // Config was whole, so loading wrote nothing and the one write is the save.
  EXPECT_EQ(fake::SettingsWrites(), 1u);
  EXPECT_EQ(Key().values["Directory"].text, "/games/vq") << "the other values stay";
  EXPECT_EQ(Key().values["InWindow"].number, 1u);
}

TEST_F(Settings, SaveSettingsWithoutAKeyWritesNothing) {
  EXPECT_EQ(SaveSettings(), 0);
  EXPECT_TRUE(fake::SettingsStore().empty());
}

// ---------------------------------------------------------------- install folder

TEST_F(Settings, GetInstallDirTable) {
  // The stored text is a std::string with its own length, as a plain literal would end at the
  // embedded NUL.
  struct Case { std::string stored; std::string want; };
  const Case cases[] = {
      {"/games/vq", "/games/vq"},
      {std::string(511, 'd'), std::string(511, 'd')},  // with its terminator: 512 bytes
      {std::string(512, 'd'), std::string(511, 'd')},
      {std::string(600, 'd'), std::string(511, 'd')},
      {std::string("ab\0cd", 5), "ab"},                 // an embedded NUL ends the text
  };
  for (const Case& c : cases) {
    Key().values["Directory"] = Text(c.stored);
    EXPECT_EQ(std::string(GetInstallDir()), c.want) << c.stored.size() << " bytes stored";
  }
  // Dropping the key also shows that the text of the last row is not returned again.
  fake::Reset();
  EXPECT_STREQ(GetInstallDir(), "") << "no key";
}

TEST_F(Settings, InstallDirIsCutToFitWithItsBackslash) {
  struct Case { size_t folder; size_t kept; };
  // 254 characters, the backslash and the terminator make 256 bytes. A folder of 255 therefore
  // loses one character, not its backslash.
  const Case cases[] = {{10, 10}, {254, 254}, {255, 254}, {600, 254}};
  for (const Case& c : cases) {
    fake::Reset();
    // Start from a fresh path, so that nothing of the previous row can pass for this row's result.
    Renew(AppPaths);
    std::string folder(c.folder, 'f');
    Key().values["Directory"] = Text(folder);
    Key().values["Config"] = Blob(kCustom);
    ASSERT_EQ(LoadSettings(), 1);
    EXPECT_EQ(std::string(AppPaths.InstallDir), std::string(c.kept, 'f') + "\\")
        << "a folder of " << c.folder << " bytes";
    EXPECT_EQ(AppPaths.InstallDir[sizeof AppPaths.InstallDir - 1], 0) << "terminated inside";
  }
}

}  // namespace
