// The archives of the install folder and the folder itself.
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>

#include "datakit/sound_writer.h"
#include "sample/build.h"

namespace sample {
namespace {

// The inventory screen's pictures: the screen itself and its arrows and options plaque,
// plain and lit, in the colours of each costume ("_C" the first, "_M" the second).
struct InventoryLook {
  uint16_t cover, page, trim;
};

void Arrow(Canvas& c, bool up, bool lit, const InventoryLook& l) {
  c = Canvas(38, 38);
  c.EllipseRim(18.5, 18.5, 18.5, 18.5, lit ? Shade(l.trim, 1.4) : l.trim, Shade(l.trim, 0.5));
  const double s = up ? -1 : 1;
  c.PolygonRim({{19, 19 + 11 * s},
                {30, 19 - 3 * s},
                {23, 19 - 3 * s},
                {23, 19 - 11 * s},
                {15, 19 - 11 * s},
                {15, 19 - 3 * s},
                {8, 19 - 3 * s}},
               lit ? Rgb(255, 240, 160) : Rgb(230, 210, 150), Rgb(60, 40, 20));
}

void OptionsPlaque(Canvas& c, bool lit, const InventoryLook& l) {
  c = Canvas(150, 70);
  c.Rect(0, 0, 150, 70, lit ? Shade(l.trim, 1.3) : l.trim);
  c.Frame(0, 0, 150, 70, Shade(l.trim, 0.5), 3);
  c.Frame(6, 6, 138, 58, Shade(l.trim, 1.5), 1);
  c.TextCentred(75, 24, "OPTIONS", lit ? Rgb(255, 250, 200) : Rgb(240, 226, 180), Rgb(40, 26, 14), 0);
}

Canvas InventoryScreen(const InventoryLook& l, const std::string& owner) {
  Canvas c(640, 480);
  c.VGradient(0, 0, 640, 480, Rgb(60, 44, 30), Rgb(30, 22, 16));
  // An open case: the left half holds the items, the right half the notes.
  c.Rect(20, 40, 600, 420, l.cover);
  c.Frame(20, 40, 600, 420, Shade(l.cover, 0.5), 4);
  c.Rect(40, 56, 270, 392, l.page);
  c.Rect(330, 56, 270, 392, Shade(l.page, 1.08));
  c.Rect(316, 50, 8, 404, Shade(l.cover, 0.7));
  // The grid of 3 x 5 cells that the game fills with the icons.
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 3; ++col) {
      const int x = 86 + 48 * col, y = 174 + 52 * row;
      c.Rect(x + 1, y + 1, 46, 50, Shade(l.page, 0.88));
      c.Frame(x + 1, y + 1, 46, 50, Shade(l.page, 0.6), 1);
    }
  c.Text(350, 80, "Case notes", Rgb(60, 40, 30), Rgb(200, 190, 170), 0);
  const char* notes[] = {"Who sent the letter?", "The door was not locked.", "Ask Zofia about the key.",
                         "The cafe across the street", "closes at midnight."};
  for (int i = 0; i < 5; ++i) c.Text(350, 130 + 26 * i, notes[i], Rgb(50, 50, 80), Rgb(230, 226, 214), 1);
  for (int y = 120; y < 440; y += 26) c.Rect(346, y + 16, 236, 1, Rgb(170, 180, 200));
  c.Text(350, 410, owner, Rgb(90, 60, 40), Rgb(230, 226, 214), 1);
  return c;
}

void AddInventory(datakit::PakLayout& pak, const std::string& suffix, const InventoryLook& l,
                  const std::string& owner) {
  auto add = [&](const std::string& stem, const Canvas& c) {
    pak.entries.push_back(datakit::PakEntry(stem + suffix + ".BM", Picture16File(c)));
  };
  add("INV", InventoryScreen(l, owner));
  Canvas c;
  Arrow(c, true, false, l), add("A_UP1", c);
  Arrow(c, false, false, l), add("A_DN1", c);
  OptionsPlaque(c, false, l), add("OPT1", c);
  Arrow(c, true, true, l), add("A_UP2", c);
  Arrow(c, false, true, l), add("A_DN2", c);
  OptionsPlaque(c, true, l), add("OPT2", c);
}

void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  if (!datakit::WriteBytes(path.string(), bytes)) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

datakit::PakLayout InterfaceArchive() {
  // Both costumes: the second is read only when a script or a save game changes costume.
  auto first = std::make_shared<const CostumeArt>(0);
  auto second = std::make_shared<const CostumeArt>(1);
  datakit::InterfaceArchiveOptions options;
  options.table.secondCostume = true;
  options.painter = [first, second](const datakit::InterfaceFileEntry& f, datakit::InterfaceCanvas& c) {
    if (f.costume < 0) return PaintInterface(f, c);
    const Canvas& picture = (f.costume == 0 ? first : second)->Frame(f.name).picture;
    c.Resize(uint16_t(picture.width), uint16_t(picture.height));
    c.pixels = picture.px;
  };
  options.anchor = [first, second](const datakit::CostumeFile& table, int16_t entry) {
    return (first->Holds(table.name) ? first : second)->Anchor(table, entry);
  };
  options.variables = SampleVariables();
  options.elementList = SampleElementNames();
  datakit::PakLayout pak = datakit::InterfaceArchive(options);
  AddAboutBox(pak);
  return pak;
}

datakit::PakLayout GlobalArchive() {
  datakit::PakLayout pak;
  GestureSet gestures = IdleGestures();
  datakit::AddSceneFile(pak, "GLOBAL.ICS", gestures.ics);
  for (datakit::PakLayoutEntry& e : gestures.frames) pak.entries.push_back(std::move(e));
  pak.entries.push_back(datakit::PakEntry(kCoinSound, datakit::S16File(CoinSound())));
  AddGlobalFilm(pak);  // GLOBAL.FCM, the street's global film
  // The hero's three default replies.
  const char* replies[3][2] = {{"N010", "That won't amount to anythin'."},
                               {"N020", "A guy could do somethin' good with that."},
                               {"N030", "Bad idea."}};
  for (const auto& r : replies)
    pak.entries.push_back(
        datakit::PakEntry(std::string(r[0]) + ".S22", datakit::PackedSampleFile(Voice(r[1], 112))));
  AddInventory(pak, "_C", {Rgb(110, 66, 38), Rgb(236, 226, 200), Rgb(150, 100, 50)},
               "Vosk Quorvan, private eye");
  AddInventory(pak, "_M", {Rgb(80, 90, 56), Rgb(226, 222, 196), Rgb(110, 120, 70)},
               "Vosk Quorvan, in uniform");
  return pak;
}

void BuildSampleFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path root(folder);
  for (const char* sub : {"RESOURCE", "ACTION", "DATA", "SAVEGAME", "MUSIC", "MOVIES"}) {
    std::error_code ec;
    fs::create_directories(root / sub, ec);
    if (ec) throw std::runtime_error("cannot make " + (root / sub).string() + ": " + ec.message());
  }
  // The archives are independent; drawing the hero in every pose is the longest part.
  auto interface = std::async(std::launch::async, [] { return datakit::BuildPak(InterfaceArchive()); });
  auto global = std::async(std::launch::async, [] { return datakit::BuildPak(GlobalArchive()); });
  auto room = std::async(std::launch::async, [] { return datakit::BuildPak(RoomScene()); });
  auto roomSecond = std::async(std::launch::async, [] { return datakit::BuildPak(RoomSecondArchive()); });
  auto street = std::async(std::launch::async, [] { return datakit::BuildPak(StreetScene()); });
  auto quit = std::async(std::launch::async, [] { return datakit::BuildPak(QuitScene()); });
  auto music = std::async(std::launch::async, [] { return datakit::MusicFile(ThemeTune()); });
  auto movies = std::async(std::launch::async, [] { return MovieFiles(); });
  auto menu = std::async(std::launch::async, [] { return datakit::BuildPak(MenuArchive()); });
  Write(root / "RESOURCE" / "RESOURCE.PAK", interface.get());
  Write(root / "GLOBAL.PAK", global.get());
  Write(root / "ACTION" / "SC001.PHK", room.get());
  Write(root / "DATA" / "SC001.PH2", roomSecond.get());
  Write(root / "ACTION" / "SC003.PHK", street.get());
  Write(root / "ACTION" / (std::string(kQuitScene) + ".PHK"), quit.get());
  for (const char* episode : kEpisodeScenes)
    Write(root / "ACTION" / (std::string(episode) + ".PHK"), datakit::BuildPak(EpisodeScene(episode)));
  Write(root / "MENU.PAK", menu.get());
  Write(root / "MUSIC" / "TR02-22.PMS", music.get());
  Write(root / "MUSIC" / kStreetSecondMusic, datakit::MusicFile(NightTune()));
  for (const auto& [name, bytes] : movies.get()) Write(root / "MOVIES" / name, bytes);
  for (const auto& [name, bytes] : SaveSlots()) Write(root / "SAVEGAME" / name, bytes);
}

}  // namespace sample
