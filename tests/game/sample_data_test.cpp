// Checks over the sample's own data: what its title cards say, and that every insertion
// its scripts start on the hero is played in the clothes he wears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sample/build.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The cards tell the player what the sample is; the tools that build it are the project's
// business, not the player's.
TEST(SampleData, NoTitleCardNamesAnInternalTool) {
  const char* const tools[] = {"datakit", "vqtool", "tools/", "vq_sample", "cmake"};
  const std::vector<sample::TitleCard> cards = sample::TitleCards();
  ASSERT_EQ(cards.size(), 3u);
  const datakit::PakLayout menu = sample::MenuArchive();
  for (const sample::TitleCard& card : cards) {
    SCOPED_TRACE(card.file);
    EXPECT_TRUE(std::any_of(menu.entries.begin(), menu.entries.end(),
                            [&](const datakit::PakLayoutEntry& e) { return e.name == card.file; }))
        << "MENU.PAK has no such card";
    for (const char* line : {card.top, card.big, card.below})
      for (const char* tool : tools)
        EXPECT_EQ(Lower(line).find(tool), std::string::npos) << '"' << line << "\" names " << tool;
  }
}

// Every RUNINSERTION or INITFIRST on the hero in the sample's scripts stands under a test of
// the costume (VOSKISWOJ), each costume has its own in the same macro, and each names an
// insertion of the office's insertion file.
TEST(SampleData, EveryHeroInsertionOfTheScriptsHasOneForEachCostume) {
  std::set<std::string> known;
  for (const datakit::InsertionEntry& i : sample::RoomInsertions().ics.insertions) known.insert(i.name);
  const char* const scripts[] = {"SC001.MCC", "SC003.MCC", "SC008B.MCC", "SC032.MCC", "SC075.MCC", "SC100.MCC"};
  int started = 0;
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    std::istringstream text{std::string(sample::SourceText(script))};
    std::vector<int> costumeTests;  // per open IFF: the costume it tests, -1 another variable
    // By macro: the insertions started for each costume.
    std::map<std::string, std::map<int, std::vector<std::string>>> byMacro;
    std::string macro, line;
    while (std::getline(text, line)) {
      std::istringstream words(line);
      std::string w0, w1, w2, w3;
      words >> w0 >> w1 >> w2 >> w3;
      if (!w0.empty() && w0[0] == '[') macro = w0, costumeTests.clear();
      if (w0 == "IFF") costumeTests.push_back(w1 == "VOSKISWOJ" && w2 == "=" ? std::stoi(w3) : -1);
      if (w0 == "ENDIF" && !costumeTests.empty()) costumeTests.pop_back();
      if ((w0 == "RUNINSERTION" || w0 == "INITFIRST") && w1 == "VOSK") {
        ++started;
        int costume = -1;
        for (int t : costumeTests) costume = t >= 0 ? t : costume;
        EXPECT_TRUE(costume == 0 || costume == 1) << macro << ": " << line << " plays in either costume";
        EXPECT_TRUE(known.count(w2)) << macro << ": no insertion " << w2;
        byMacro[macro][costume].push_back(w2);
      }
    }
    for (const auto& [name, costumes] : byMacro) {
      EXPECT_EQ(costumes.count(0), 1u) << name << ": nothing for the first costume";
      EXPECT_EQ(costumes.count(1), 1u) << name << ": nothing for the second costume";
    }
  }
  EXPECT_GT(started, 0);
}

}  // namespace
