// Every keyword compiled from a one-command script followed by STAYDEF, checked field by
// field. The expectations below are written by hand from the commands' own descriptions,
// not from the keyword table, so a slip in the table shows here; a second test walks the
// table itself and checks that every line built from it stays aligned.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "compile_fixture.h"

namespace {

using namespace compile_fixture;

// Names as in compile_fixture.h: Bob 1, lamp 2, Table 1, Smoke 1, Shade 2 (shadow), Cat 3,
// line 200 -> 1, group 600 -> 1, BIRD.SND 1, EXIT#1 1, WINDOW#0 2, X 1, Y 2, Z 4.
struct Row {
  const char* line;
  uint16_t number;
  const char* fields;
  const char* before = "";  // commands the line needs before it
};

const Row kRows[] = {
    // hero and persons
    {"SETPOSITION Bob 11 *Y", 2, "A=11 B=2 C=1 D=1 s1=Bob s2=Y"},
    {"SETPERSONDATA Bob 11 2.5 12 13", 4, "A=11 B=12 C=13 D=1 R=2.5 s1=Bob"},
    {"WALKTO Bob *Z 12 -", 7, "A=4 B=12 C=1 E=1 mode=- s1=Bob s2=Z"},
    {"HIDE Bob", 10, "A=1 s1=Bob"},
    {"SHOWFRAME Bob 11", 16, "A=11 B=1 s1=Bob"},
    {"PUNDERP Bob VOSK", 21, "A=1 B=102 s1=Bob s2=VOSK"},
    {"PUNDERE Bob lamp", 22, "A=1 B=2 s1=Bob s2=lamp"},
    {"WALKTODIR Bob 11 *Y 13 x", 23, "A=11 B=2 C=13 D=1 F=1 mode=x s1=Bob s2=Y"},
    {"POVERE Bob lamp", 29, "A=1 B=2 s1=Bob s2=lamp"},
    {"MOVEAR VOSK 11 12 13", 38, "A=11 B=12 C=102 D=13 s1=VOSK"},
    {"SETFRAME Bob 11 12", 39, "A=11 B=12 C=1 s1=Bob"},
    {"SETCHKPRIOR Bob 11", 52, "A=11 B=1 s1=Bob"},
    {"SETPERSPY Bob 11", 55, "A=11 B=1 s1=Bob"},
    {"MOVEP Bob 11 12", 56, "A=11 B=12 C=1 s1=Bob"},
    {"SHOWFRAMEDIR Bob 11 12", 80, "A=11 B=1 C=12 s1=Bob"},
    {"STAYDEF", 81, ""},
    {"STAY LU*", 74, "s1=LU*"},
    {"LOOKTO *Y 12", 97, "A=2 B=12 C=1 s2=Y"},
    {"ROTATETO 11 *Z", 119, "A=11 B=4 D=1 s2=Z"},
    {"GETPERSONX Bob Y", 98, "A=1 B=2 s1=Bob s2=Y"},
    {"GETPERSONY Bob Z", 99, "A=1 B=4 s1=Bob s2=Z"},
    {"PINAREA Bob EXIT 1 Y", 123, "A=1 B=1 C=2 s1=Y"},
    {"LOCKWALK", 101, ""},
    {"UNLOCKWALK", 102, ""},
    {"SETDIRWALK Bob 11", 106, "A=11 C=1 s1=Bob"},
    {"POINTROTATE 11", 109, "A=11"},
    {"VOSKTEMPO FAST", 132, "A=1 s1=FAST"},
    {"RELATIVEMULP Bob 0.25", 138, "A=1 R=0.25 s1=Bob"},
    {"CHKDISTANCE Bob 12", 151, "A=1 B=12 s1=Bob"},
    // scene elements, animations and areas
    {"CHWINDOW lamp 11 12 13 14", 1, "A=11 B=12 C=13 D=14 s1=lamp"},
    {"ANIMA Smoke 11 12 4 14 -", 5, "A=11 B=12 C=4 D=1 E=14 mode=- s1=Smoke"},
    {"STOPANIMA Smoke", 6, "D=1 s1=Smoke"},
    {"SHOWANIMAFRAME Smoke 11", 28, "A=11 D=1 s1=Smoke"},
    {"HIDEE lamp", 41, "A=2 s1=lamp"},
    {"SHOWE lamp", 42, "A=2 s1=lamp"},
    {"SETPOSITIONE lamp *Q 12", 44, "B=12 C=2 D=1 s1=lamp s2=Q"},
    {"STOPANIMAFRAME Smoke 11", 57, "A=11 D=1 s1=Smoke"},
    {"STOPANIMANEG Smoke", 59, "D=1 s1=Smoke"},
    {"SETANIMAFRAME Smoke 11 12", 60, "A=11 B=12 D=1 s1=Smoke"},
    {"EOVERE lamp Table", 62, "A=2 B=1 s1=lamp s2=Table"},
    {"MOVEE lamp 11 12", 64, "A=11 B=12 C=2 s1=lamp"},
    {"MOVEEP lamp 11 12", 76, "A=11 B=12 C=2 s1=lamp"},
    {"WAITWHILEANIMA Smoke", 77, "D=1 s1=Smoke"},
    {"ANIMAEFFECT Smoke 11 12 BIRD.SND 13 14 15", 84,
     "A=12 B=13 C=14 D=1 E=1 F=11 G=15 s1=Smoke s2=BIRD.SND"},
    {"SETAREA EXIT 1 12", 85, "A=1 B=12 s1=EXIT"},
    {"WAITTOANIMAFRAME Smoke 11", 86, "A=11 D=1 s1=Smoke"},
    {"CONTINUEANIMA Smoke", 93, "D=1 s1=Smoke"},
    {"SETPOSITIONEV lamp 11 12", 112, "A=11 B=12 C=2 s1=lamp"},
    {"ACTIVEMACROANIMA GO Smoke 11 12", 115, "A=12 B=1 C=11 s1=GO s2=Smoke"},
    {"SETSPECAREA WINDOW 0 12", 118, "A=2 B=12 s1=WINDOW"},
    {"ANIMADELAY Smoke 11", 124, "A=1 B=11 s1=Smoke"},
    {"MIXING 11", 128, "A=11"},
    {"CLEARANIMABUFFER Smoke", 130, "D=1 s1=Smoke"},
    {"POINTINSECAREA X Y Z", 135, "A=1 B=2 C=4 s1=Z"},
    {"POINTINWALKAREA Z Y X", 152, "A=4 B=2 C=1 s1=X"},
    {"IGNOREAREA EXIT 1", 160, "A=1 s1=EXIT"},
    {"SETPOSITIONEMIX Table 11 *Y 13 lamp", 164, "A=2 B=13 C=1 D=1 F=11 G=2 s1=lamp s2=Y"},
    // talk, dialogue, sound, music and films
    {"TALK LEFT 200 12 -", 11, "A=1 B=12 C=-10 mode=- s1=LEFT"},
    {"TALKRANDOM RIGHT 600 12 x", 33, "A=1 B=12 C=-11 mode=x s1=RIGHT"},
    {"TALKRANDOMINDEX POS 600 11 12 -", 136, "A=1 B=12 C=-12 D=11 mode=- s1=POS"},
    {"HIDETALK", 17, ""},
    {"SETPOSXY 11 12", 51, "A=11 B=12"},
    {"DIALOG LEFT 600", 12, "A=1 s1=LEFT"},
    {"SETDIALOG 600 11 12", 58, "A=1 B=11 C=12"},
    {"SHOWFACE Cat R*", 24, "A=3 B=1 mode=R s1=Cat"},
    {"HIDEFACE L", 25, "mode=L"},
    {"HIDEFACEAT R", 95, "mode=R"},
    {"EFFECT BIRD.SND 11 12 13", 30, "A=11 B=1 C=13 D=13 s1=BIRD.SND"},
    {"EFFECTVOLUME BIRD.SND 11 12", 32, "A=12 B=1 C=12 s1=BIRD.SND"},
    {"WAITWHILEEFFECT BIRD.SND", 103, "B=1 s1=BIRD.SND"},
    {"UNLOCKCANAL 11", 134, "A=11"},
    {"WALKEFFECT Bob 11 BIRD.SND 12 13 14", 66, "A=11 B=12 C=13 D=1 E=1 F=14 s1=Bob s2=BIRD.SND"},
    {"MUSIC TR05-A 11 12", 63, "A=11 B=12 s1=TR05-22.PMS"},
    {"MUSICVOLUME 0.5", 145, "R=0.5"},
    {"RUNFILM INTRO 11 12 13", 9, "A=11 B=12 C=13 s1=INTRO"},
    {"RUNFILMP INTRO 11 12 13", 35, "A=11 B=12 C=13 s1=INTRO"},
    {"RUNGLOBALFILMP INTRO -100 -100 13", 110, "A=-100 B=-100 C=13 s1=INTRO"},
    {"RUNAVX END.AVX TWO", 131, "s1=END.AVX s2=TWO"},
    {"MESSAGE hello", 108, "s1=hello"},
    // hero actions, insertions, inventory and cursor
    {"INITFIRST Bob WAVE 11", 3, "A=11 B=1 s1=Bob s2=WAVE"},
    {"RUNINSERTION VOSK WAVE 1.5 11 -", 8, "A=11 B=102 R=1.5 mode=- s1=VOSK s2=WAVE"},
    {"TAKE lamp", 34, "A=702 B=2 s1=lamp"},
    {"EXTRA 11", 37, "A=11"},
    {"NOHAVE", 40, ""},
    {"HAVEGUN", 67, ""},
    {"NOHAVEGUN", 68, ""},
    {"HAVETOOL lamp", 70, "A=2 s1=lamp"},
    {"NOHAVETOOL KEY", 71, "s1=KEY"},
    {"CURSORAS GUN", 83, "s1=GUN"},
    {"SLAP", 113, ""},
    {"SHOOT", 114, ""},
    {"MOUSETOTOOL", 137, ""},
    {"PICKUP 11", 144, "A=11"},
    {"GIVE 11", 146, "A=11"},
    {"SHOOTF 1", 147, "A=1"},
    {"SLAPF 2", 148, "A=2"},
    {"ITEMPRESENT KEY Y", 159, "A=2 s1=KEY s2=Y"},
    // flow, macros and variables
    {"IF Y 11", 27, "A=11 C=2 s1=Y"},
    {"IFF Z < 11", 91, "A=11 C=4 D=2 s1=Z s2=<"},
    {"IFANSWER 600 11", 14, "A=11 C=1"},
    {"IFMOUSEXM 11", 45, "A=11"},
    {"IFMOUSEXW 11", 46, "A=11"},
    {"ENDIF", 15, "", "IF Y 0"},
    {"LET Y 11", 26, "A=11 B=2 s1=Y"},
    {"INC Z", 72, "B=4 s1=Z"},
    {"INCC Z -3", 100, "A=-3 B=4 s1=Z"},
    {"RANDOM Y 11 12", 125, "A=2 B=11 C=12 s1=Y"},
    {"AUTOINCRANGE Y 11 12", 92, "A=11 B=12 C=2 s1=Y"},
    {"WAITWHILE Y 11", 73, "A=11 B=2 s1=Y"},
    {"DONOTHING 11", 111, "A=11"},
    {"PAUSE", 116, ""},
    {"ANYKEY Y", 163, "A=2 s2=Y"},
    {"ACTIVEMACRO GO", 13, "s1=GO"},
    {"ACTIVEMACROAT GO 11", 69, "A=11 s1=GO"},
    {"DEACTIVEMACRO GO", 126, "s1=GO"},
    {"DEACTIVESELF", 61, ""},
    {"REACTIVESELF", 149, ""},
    {"BLOCKMACRO ALL", 121, "s1=ALL"},
    {"UNBLOCKMACRO GO", 122, "s1=GO"},
    {"MACRODESTRUCTOR ~GO", 120, "s1=~GO"},
    {"OUTMACRO", 89, ""},
    {"NORMALMACRO", 90, ""},
    {"UNLOCK", 82, ""},
    {"LOCK", 94, ""},
    {"INCLUDE OTHER.MCC", 96, "s1=OTHER.MCC"},
    // shadows and light
    {"SETSHADOW Bob 11", 19, "A=11 B=1 s1=Bob"},
    {"MINSHADOW Bob 11 12", 139, "A=12 B=1 C=11 s1=Bob"},
    {"MAXSHADOW VOSK 11 12", 140, "A=12 B=102 C=11 s1=VOSK"},
    {"PUTSHADOW 11 12 0.75", 141, "A=11 B=12 R=0.75"},
    {"SHOWSHADOW EXTRA 11 12 1.5", 155, "A=-1 B=11 C=12 R=1.5 s1=EXTRA"},
    {"HIDESHADOW Bob", 157, "A=1 s1=Bob"},
    {"SHADOWSTATUS Bob 11", 156, "A=1 B=11 s1=Bob"},
    {"SHIFTSHADOWP Bob 11 12", 143, "A=1 B=11 C=12 s1=Bob"},
    {"SETSPECSHADOW Bob lamp", 154, "A=1 B=2 s1=lamp"},
    {"ANIMASHADOW Smoke VOSK Shade 11", 142, "A=1 B=102 C=2 D=11 s1=Shade"},
    {"SHADOWONE lamp", 158, "A=2 s1=lamp"},
    {"SHADOWBY lamp 11 12 13", 18, "A=11 B=12 C=13 s1=lamp"},
    {"BRIGHTNESS 0.5", 54, "R=0.5"},
    {"BRIGHTNESSE lamp 0.5", 65, "A=2 R=0.5 s1=lamp"},
    {"SETDARKNESSANIMA Smoke 0.5", 104, "D=1 R=0.5 s1=Smoke"},
    // scrolling, scene change and game control
    {"SETSHIFTX 11", 43, "A=11"},
    {"SCROLLLEFT", 47, ""},
    {"SCROLLRIGHT", 48, ""},
    {"SETSCROLLX1 11", 49, "A=11"},
    {"SETSCROLLX2 11", 50, "A=11"},
    {"SCROLLMARGINL 11", 87, "A=11"},
    {"SCROLLMARGINR 11", 88, "A=11"},
    {"SETPOSSCROLL R 11 12", 150, "A=11 B=12 C=1 s1=R"},
    {"SETSCROLL 11", 153, "A=11"},
    {"GOTOSCENE SC002.XYZ", 20, "s1=SC002.XYZ"},
    {"GAMEOVER", 75, ""},
    {"REFRESHSCREEN", 129, ""},
    {"CLEARMENUBAR 11", 133, "A=11"},
    {"SAVEABLE 11", 161, "A=11"},
    {"EXITGAME", 117, ""},
    {"EXITTODOS", 162, ""},
};

std::string KeywordOf(const std::string& line) { return line.substr(0, line.find(' ')); }

TEST_F(CompileTest, EveryKeywordByHand) {
  std::set<std::string> seen;
  for (const Row& r : kRows) {
    const std::string before = r.before;
    const int16_t at = before.empty() ? 0 : 1;
    Compile("[T]\n" + before + "\n" + r.line + "\nSTAYDEF\n");
    ASSERT_EQ(MacroCommands.count, at + 2) << r.line << ": a wrong number of words shifts the rest";
    EXPECT_EQ(Command(at).opcode, r.number) << r.line;
    EXPECT_EQ(Fields(Command(at)), r.fields) << r.line;
    EXPECT_EQ(Command(at + 1).opcode, 81) << r.line;
    EXPECT_TRUE(seen.insert(KeywordOf(r.line)).second) << "twice: " << r.line;
  }
  EXPECT_EQ(seen.size(), 156u);
  for (const MacroCommandShape& s : kMacroCommandShapes)
    EXPECT_TRUE(seen.count(std::string(s.keyword))) << s.keyword << " has no row";
}

// Each row's line built from the table by the script writer, with numbers that tell the
// fields apart: the compile stays aligned, and each number lands in the field the table
// names. The track value of ANIMA comes out as 13, so its track is not read; the row above
// reads it.
TEST_F(CompileTest, EveryKeywordFromTheTable) {
  for (const MacroCommandShape& s : kMacroCommandShapes) {
    datakit::ScriptWords words;
    words.person = "Bob";
    words.element = "lamp";
    words.anima = "Smoke";
    words.shadow = "Shade";
    words.face = "Cat";
    words.sample = "BIRD.SND";
    words.var = "Z";
    words.area = "EXIT";
    words.areaOccurrence = 1;
    const std::vector<std::string> args = datakit::ExampleArgs(s, words, 11);
    const std::string line = datakit::CommandLine(s.keyword, args);
    const std::string before = s.nesting < 0 ? "IF Y 0\n" : "";
    const int16_t at = before.empty() ? 0 : 1;
    Compile("[T]\n" + before + line + "\nSTAYDEF\n");
    ASSERT_EQ(MacroCommands.count, at + 2) << line;
    const MacroCommand& c = Command(at);
    EXPECT_EQ(c.opcode, s.number) << line;
    EXPECT_EQ(Command(at + 1).opcode, 81) << line;

    MacroCommand copy = c;
    int16_t number = 11;
    for (size_t i = 0; i < s.argCount; ++i) {
      const MacroArg& a = s.args[i];
      const bool present = !(a.when == MacroArgWhen::TrackKind && !(c.C >= 3 && c.C <= 6)) &&
                           !(a.when == MacroArgWhen::NotHero && words.person == "VOSK");
      if (!present) continue;
      if (a.kind == MacroArgKind::Int || a.kind == MacroArgKind::IntOrVar) {
        const bool replaced = (s.after == MacroAfterArgs::CFromD && a.value == MacroField::C) ||
                              (s.after == MacroAfterArgs::AFromC && a.value == MacroField::A);
        if (!replaced) {
          EXPECT_EQ(*MacroIntField(copy, a.value), number) << line << " field " << MacroFieldName(a.value);
        }
        ++number;
      } else if (a.kind == MacroArgKind::Float) {
        EXPECT_EQ(c.R, float(number) + 0.5f) << line;
        ++number;
      } else if (a.kind == MacroArgKind::Line || a.kind == MacroArgKind::Group) {
        ++number;
      }
    }
  }
}

TEST(ScriptWriter, CommandLinesAreCheckedAgainstTheTable) {
  EXPECT_EQ(datakit::CommandLine("hide", {"Bob"}), "hide Bob");
  EXPECT_EQ(datakit::CommandLine("ANIMA", {"A", "0", "1", "2", "-"}), "ANIMA A 0 1 2 -");
  EXPECT_EQ(datakit::CommandLine("ANIMA", {"A", "0", "1", "3", "7", "-"}), "ANIMA A 0 1 3 7 -");
  EXPECT_EQ(datakit::CommandLine("WALKEFFECT", {"VOSK", "0", "S"}), "WALKEFFECT VOSK 0 S");
  EXPECT_EQ(datakit::CommandLine("SETAREA", {"EXIT", "1", "0"}), "SETAREA EXIT 1 0");
  EXPECT_THROW(datakit::CommandLine("ANIMA", {"A", "0", "1", "3", "-"}), std::invalid_argument);
  EXPECT_THROW(datakit::CommandLine("WALKEFFECT", {"Bob", "0", "S"}), std::invalid_argument);
  EXPECT_THROW(datakit::CommandLine("SETAREA", {"EXIT", "0"}), std::invalid_argument);
  EXPECT_THROW(datakit::CommandLine("HIDE", {}), std::invalid_argument);
  EXPECT_THROW(datakit::CommandLine("HIDE", {"a b"}), std::invalid_argument);
  EXPECT_THROW(datakit::CommandLine("NOSUCH", {}), std::invalid_argument);

  datakit::ScriptFile file;
  file.slashComment = "by hand";
  file.macros = {{"INIT", {"HIDE Bob", "STAYDEF"}}, {"GO", {}}};
  EXPECT_EQ(datakit::WriteScript(file), "/ by hand /\n[INIT]\nHIDE Bob\nSTAYDEF\n[GO]\n");
}

}  // namespace
