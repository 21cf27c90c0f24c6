// The compiler: the grammar of headers, comments and keywords, the resolution of every
// kind of name, the special arguments, the table limits and the overflow report, and the
// scripts that stop where the format says they must not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "shell/input.h"

namespace {

using namespace compile_fixture;
using Ops = std::vector<uint16_t>;
using Rows = std::vector<MacroRow>;

// ---------------------------------------------------------------- grammar

TEST_F(CompileTest, Grammar) {
  ExpectTables({
      {"a header names its macro upper-cased, without its first and last byte",
       "[Init]\nSTAYDEF\n", {{"INIT", 0, 1}}, {81}},
      {"the first word opens a macro whatever it is", "STAYDEF HIDETALK", {{"TAYDE", 0, 1}}, {17}},
      {"the last byte goes even when it is no ']'", "[PRE STAYDEF", {{"PR", 0, 1}}, {81}},
      {"two headers in a row: the first macro is empty", "[A] [B] STAYDEF",
       {{"A", 0, 0}, {"B", 0, 1}}, {81}},
      {"commands fall to the macro they follow", "[A] HIDETALK STAYDEF [B] LOCK",
       {{"A", 0, 2}, {"B", 2, 1}}, {17, 81, 94}},
      {"a '/' comment, then a '/*' comment, before the first header",
       "/ made by hand [X] STAYDEF /\n/* [Y] STAYDEF */\n[M] STAYDEF", {{"M", 0, 1}}, {81}},
      {"a '/*' comment alone before the first header", "/* note */ [M] STAYDEF",
       {{"M", 0, 1}}, {81}},
      {"comments in keyword position, one after the other",
       "[M] / one / /* two */ / three / STAYDEF /* [N] HIDETALK */ LOCK", {{"M", 0, 2}}, {81, 94}},
      {"a marker joined to other bytes is no marker: an unknown word eating the next",
       "[M] /x STAYDEF LOCK", {{"M", 0, 2}}, {111, 94}},
      {"'*/' outside a comment is an unknown word", "[M] */ STAYDEF LOCK", {{"M", 0, 2}},
       {111, 94}},
      {"comment markers and '[' words are ordinary argument words",
       "[M] MESSAGE / MESSAGE /* MESSAGE [N] STAYDEF", {{"M", 0, 4}}, {108, 108, 108, 81}},
      {"a keyword in any case", "[M] staydef HideTalk", {{"M", 0, 2}}, {81, 17}},
      {"an unknown word and a count", "[M] FOO 3 HIDE Bob", {{"M", 0, 2}}, {111, 10}},
      {"an unknown word swallows a keyword; that keyword's argument then eats the next",
       "[M] FOO HIDE Bob STAYDEF LOCK", {{"M", 0, 3}}, {111, 111, 94}},
      {"a conditional opened in one macro is closed in the next", "[A] IF Y 1 [B] ENDIF",
       {{"A", 0, 1}, {"B", 1, 1}}, {27, 15}},
      {"a conditional still open at the end is not reported", "[A] IFF Y > 1 IF X 2",
       {{"A", 0, 2}}, {91, 27}},
      {"an empty file has no macros", "", {}, {}},
      {"blanks only: no macros", " \r\n\t ", {}, {}},
  });
}

TEST_F(CompileTest, UnknownWordsAndCaseOfArguments) {
  Compile("[M] FOO 3 hide Bob FOO HIDE Bob STAYDEF hide bob");
  ASSERT_EQ(Opcodes(), (Ops{111, 10, 111, 111, 10}));
  EXPECT_EQ(Fields(Command(0)), "A=3");
  EXPECT_EQ(Fields(Command(1)), "A=1 s1=Bob");
  EXPECT_EQ(Fields(Command(2)), "") << "the swallowed keyword counts 0";
  EXPECT_EQ(Fields(Command(3)), "") << "\"Bob\" is no keyword; STAYDEF its count, 0";
  EXPECT_EQ(Fields(Command(4)), "A=-1 s1=bob") << "an argument is kept as written, so no person";
}

TEST_F(CompileTest, AnEndifWithoutItsIfEndsTheProgram) {
  for (const char* text : {"[A] IF Y 1 ENDIF ENDIF", "[A] ENDIF", "[A] IF Y 1 [B] ENDIF [C] ENDIF"}) {
    fake::Stdout().clear();
    EXPECT_EQ(CompileExit(text), 1) << text;
    EXPECT_EQ(fake::Stdout(), "Brak If do EndIf\n") << text;
  }
  EXPECT_EQ(CompileExit("[A] IF Y 1 IFANSWER 600 0 IFMOUSEXM 3 IFMOUSEXW 4 IFF Y = 1 "
                        "ENDIF ENDIF ENDIF ENDIF ENDIF"),
            -1)
      << "all five conditionals open one level";
  EXPECT_EQ(MacroCommands.count, 10);
}

// ---------------------------------------------------------------- resolution

TEST_F(CompileTest, EveryKindOfNameFoundAndMissing) {
  ExpectLineFields({
      // person (HIDE person -> A)
      {"HIDE Bob", "A=1 s1=Bob"},
      {"HIDE VOSK", "A=102 s1=VOSK"},
      {"HIDE bob", "A=-1 s1=bob"},
      {"HIDE Nobody", "A=-1 s1=Nobody"},
      // element (HIDEE element -> A)
      {"HIDEE lamp", "A=2 s1=lamp"},
      {"HIDEE LAMP", "A=-1 s1=LAMP"},
      // anima (STOPANIMA anima -> D): the shadow records are no animations
      {"STOPANIMA Smoke", "D=1 s1=Smoke"},
      {"STOPANIMA Shade", "D=-1 s1=Shade"},
      // shadow (ANIMASHADOW's third word -> C): only the records after the animations
      {"ANIMASHADOW Smoke Bob Shade 0", "A=1 B=1 C=2 s1=Shade"},
      {"ANIMASHADOW Smoke Bob Fire 0", "A=1 B=1 C=3 s1=Fire"},
      {"ANIMASHADOW Smoke Bob Smoke 0", "A=1 B=1 C=-1 s1=Smoke"},
      {"ANIMASHADOW Smoke Bob NULL 0", "A=1 B=1 C=-1 s1=NULL"},
      {"ANIMASHADOW Smoke Bob Nope 0", "A=1 B=1 C=-1 s1=Nope"},
      // face (SHOWFACE face -> A)
      {"SHOWFACE Cat L", "A=3 mode=L s1=Cat"},
      {"SHOWFACE VOSK2 L", "A=1 mode=L s1=VOSK2"},
      {"SHOWFACE Dog L", "A=-1 mode=L s1=Dog"},
      // line (TALK's second word -> A): the first line with the number; none gives line 0
      {"TALK Bob 200 0 x", "A=1 C=1 mode=x s1=Bob"},
      {"TALK Bob 100 0 x", "C=1 mode=x s1=Bob"},
      {"TALK Bob 999 0 x", "C=1 mode=x s1=Bob"},
      // group (DIALOG's second word -> A)
      {"DIALOG LEFT 600", "A=1 s1=LEFT"},
      {"DIALOG LEFT 999", "s1=LEFT"},
      // sample (WAITWHILEEFFECT sample -> B)
      {"WAITWHILEEFFECT BIRD.SND", "B=1 s1=BIRD.SND"},
      {"WAITWHILEEFFECT bird.snd", "B=-1 s1=bird.snd"},
      // var (INC var -> B): the first of two equal names; none leaves the field alone
      {"INC Y", "B=2 s1=Y"},
      {"INC X", "B=1 s1=X"},
      {"INC Missing", "s1=Missing"},
      // area (IGNOREAREA name number -> A): none keeps the number
      {"IGNOREAREA EXIT 1", "A=1 s1=EXIT"},
      {"IGNOREAREA WINDOW 0", "A=2 s1=WINDOW"},
      {"IGNOREAREA EXIT 5", "A=5 s1=EXIT"},
      {"IGNOREAREA DOOR 7", "A=7 s1=DOOR"},
      {"IGNOREAREA window 0", "s1=window"},
      // speaker (TALKRANDOMINDEX speaker -> C; its own int B follows)
      {"TALKRANDOMINDEX LEFT 600 4 5 -", "A=1 B=5 C=-10 D=4 mode=- s1=LEFT"},
      {"TALKRANDOMINDEX RIGHT 600 4 5 -", "A=1 B=5 C=-11 D=4 mode=- s1=RIGHT"},
      {"TALKRANDOMINDEX VOSK 600 4 5 -", "A=1 B=5 C=102 D=4 mode=- s1=VOSK"},
      {"TALKRANDOMINDEX POS 600 4 5 -", "A=1 B=5 C=-12 D=4 mode=- s1=POS"},
      {"TALKRANDOMINDEX Bob 600 4 5 -", "A=1 B=5 C=1 D=4 mode=- s1=Bob"},
      {"TALKRANDOMINDEX left 600 4 5 -", "A=1 B=5 C=-1 D=4 mode=- s1=left"},
      // int-or-var: a number (flag 0), a variable (index, flag 1, its name in s2)
      {"SETPOSITION Bob 11 *Y", "A=11 B=2 C=1 D=1 s1=Bob s2=Y"},
      {"SETPOSITION Bob *Missing 12", "B=12 C=1 E=1 s1=Bob s2=Missing"},
      {"WALKTO Bob *Z *Missing -", "A=4 C=1 D=1 E=1 mode=- s1=Bob s2=Missing"},
      {"LET Y *X", "A=1 B=2 E=1 s1=Y s2=X"},
      {"LOOKTO *y 12", "B=12 C=1 s2=y"},
  });
}

// A slot keeps nothing of the command it held before, so a name that does not resolve
// gives the same value whatever ran before: 0, which for a variable is the scratch one.
TEST_F(CompileTest, AnUnresolvedFieldIsZeroNotLeftOver) {
  struct Case {
    const char* before;
    const char* after;
    const char* fields;
  } cases[] = {
      {"INC Z", "INC Missing", "s1=Missing"},
      {"WALKTO Bob 300 400 -", "WALKTO Bob *Missing 400 -", "B=400 C=1 E=1 mode=- s1=Bob s2=Missing"},
      {"WALKTODIR Bob 1 300 2 -", "WALKTODIR Bob 1 *Missing 2 -",
       "A=1 C=2 D=1 F=1 mode=- s1=Bob s2=Missing"},
      {"LET Y 77", "LET Y *Missing", "B=2 E=1 s1=Y s2=Missing"},
      {"IFF Z < 1", "IFF Z ! 1", "A=1 C=4 s1=Z s2=!"},
      {"RUNINSERTION Bob WAVE 1.5 3 -", "HIDETALK", ""},
  };
  for (const Case& c : cases) {
    Compile(std::string("[T] ") + c.before);
    ASSERT_EQ(MacroCommands.count, 1) << c.before;
    Compile(std::string("[T] ") + c.after);
    ASSERT_EQ(MacroCommands.count, 1) << c.after;
    EXPECT_EQ(Fields(Command(0)), c.fields) << c.after << " after " << c.before;
  }
}

TEST_F(CompileTest, ParseMacroArg) {
  int16_t v = 99;
  EXPECT_TRUE(ParseMacroArg("*Z", &v));
  EXPECT_EQ(v, 4);
  EXPECT_TRUE(ParseMacroArg("*X", &v));
  EXPECT_EQ(v, 1) << "the first of two equal names";
  EXPECT_TRUE(ParseMacroArg("*Missing", &v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(ParseMacroArg("-12", &v));
  EXPECT_EQ(v, -12);
  EXPECT_FALSE(ParseMacroArg("Z", &v));
  EXPECT_EQ(v, 0);
}

// ---------------------------------------------------------------- special arguments

TEST_F(CompileTest, SpecialArguments) {
  ExpectLineFields({
      {"MUSIC TR02-22.PMS 1 2", "A=1 B=2 s1=TR02-22.PMS"},
      {"MUSIC TR05-A 1 2", "A=1 B=2 s1=TR05-22.PMS"},
      {"MUSIC TR05 1 2", "A=1 B=2 s1=TR0522.PMS"},
      {"MUSIC -X 1 2", "A=1 B=2 s1=-X22.PMS"},
      {"MUSIC A-B-C 1 2", "A=1 B=2 s1=A-22.PMS"},
      {"MUSIC TR002-X 0 0", "s1=TR002-22.PMS"},  // the longest name that plays
      {"IFF Z >= 7", "A=7 C=4 s1=Z s2=>="},
      {"IFF Z = 7", "A=7 C=4 D=1 s1=Z s2=="},
      {"IFF Z <> 7", "A=7 C=4 D=2 s1=Z s2=<>"},
      {"IFF Z ! 7", "A=7 C=4 s1=Z s2=!"},
      {"VOSKTEMPO FREE", "s1=FREE"},
      {"VOSKTEMPO free", "A=1 s1=free"},
      {"VOSKTEMPO FREEDOM", "A=1 s1=FREEDOM"},
      {"SETPOSSCROLL L 5 6", "A=5 B=6 s1=L"},
      {"SETPOSSCROLL Left 5 6", "A=5 B=6 s1=Left"},
      {"SETPOSSCROLL l 5 6", "A=5 B=6 C=1 s1=l"},
      {"SETPOSSCROLL R 5 6", "A=5 B=6 C=1 s1=R"},
      {"SHOWFACE Cat R*", "A=3 B=1 mode=R s1=Cat"},
      {"SHOWFACE Cat R", "A=3 mode=R s1=Cat"},
      {"SHOWFACE Cat L**", "A=3 B=1 mode=L s1=Cat"},
      {"SHOWFACE Cat *R", "A=3 mode=* s1=Cat"},
      {"EFFECT BIRD.SND 1 2 40", "A=1 B=1 C=40 D=40 s1=BIRD.SND"},
      {"EFFECTVOLUME BIRD.SND 3 20", "A=20 B=1 C=20 s1=BIRD.SND"},
      {"TAKE lamp", "A=702 B=2 s1=lamp"},
      {"TAKE DOOR", "A=700 s1=DOOR"},
      {"TAKE Nothing", "B=-1 s1=Nothing"},
      {"SHOWSHADOW EXTRA 1 2 1.5", "A=-1 B=1 C=2 R=1.5 s1=EXTRA"},
      {"SHOWSHADOW Bob 1 2 1.5", "A=1 B=1 C=2 R=1.5 s1=Bob"},
      {"SHOWSHADOW extra 1 2 1.5", "A=-1 B=1 C=2 R=1.5 s1=extra"},
      {"HIDESHADOW EXTRA", "A=-1 s1=EXTRA"},
      {"HIDESHADOW VOSK", "A=102 s1=VOSK"},
      {"INITFIRST Bob WAVE 2", "A=2 B=1 s1=Bob s2=WAVE"},
      {"INITFIRST Bob NOWAVE 2", "A=2 B=1 s1=Bob s2=NOWAVE"},
  });
}

// A music name that MUSIC could not play, or that would name a file outside the MUSIC
// folder, stops the scene's load with its own message.
TEST_F(CompileTest, AMusicNameThatCannotBePlayedIsADataError) {
  CopyText(SceneFileNames.mcc, "SC001.MCC");
  struct Row {
    std::string word, message;
  } rows[] = {
      {"TR0002-X", "Name too long in SC001.MCC: TR0002-22.PMS\n"},
      // Cut to the command's field, which has no room left for the ending.
      {std::string(40, 'M'), "Name too long in SC001.MCC: " + std::string(39, 'M') + "\n"},
      {"../../", "Bad music name in SC001.MCC: ../../22.PMS\n"},
      {"..\\..\\", "Bad music name in SC001.MCC: ..\\..\\22.PMS\n"},
      {"A/B-", "Bad music name in SC001.MCC: A/B-22.PMS\n"},
      {"C:X-", "Bad music name in SC001.MCC: C:X-22.PMS\n"},
      {".-", "Bad music name in SC001.MCC: .-22.PMS\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    fake::Stdout().clear();
    EXPECT_EQ(CompileExit("[M] MUSIC " + r.word + " 0 0"), 1);
    EXPECT_EQ(fake::Stdout(), r.message);
  }
}

TEST_F(CompileTest, InsertionLookUp) {
  EXPECT_TRUE(InsertionExists("WAVE"));
  EXPECT_FALSE(InsertionExists("wave"));
  EXPECT_FALSE(InsertionExists("WAVES"));
  Insertions.count = 0;
  EXPECT_FALSE(InsertionExists("WAVE")) << "only the loaded insertions count";
}

TEST_F(CompileTest, StringHelpers) {
  struct Cut {
    const char* text;
    char c;
    bool drop;
    const char* out;
  } cuts[] = {
      {"TR05-A", '-', false, "TR05-"}, {"TR05-A", '-', true, "TR05"},
      {"-X", '-', false, "-X"},         {"--", '-', false, "--"},
      {"SC002.XYZ", '.', true, "SC002"}, {"SC002", '.', true, "SC002"},
      {".A.B", '.', true, ".A"},        {"", '-', true, ""},
  };
  for (const Cut& c : cuts) {
    char text[40];
    CopyText(text, c.text);
    CutStringAtChar(text, c.c, c.drop);
    EXPECT_STREQ(text, c.out) << c.text << " " << c.c << " " << c.drop;
  }
  char out[6];
  CopySubstring(out, sizeof out, "ABCDEFGH", 2, 3);
  EXPECT_STREQ(out, "CDE");
  CopySubstring(out, sizeof out, "ABCDEFGH", 1, 40);
  EXPECT_STREQ(out, "BCDEF") << "bounded by the destination";
  CopySubstring(out, sizeof out, "ABC", 2, 5);
  EXPECT_STREQ(out, "C") << "never past the source's end";
  CopySubstring(out, sizeof out, "ABC", 9, 1);
  EXPECT_STREQ(out, "");
}

// ---------------------------------------------------------------- value-dependent words

TEST_F(CompileTest, ArgumentsThatDependOnEarlierValues) {
  ASSERT_NO_FATAL_FAILURE(ExpectLineFields({
      {"ANIMA Smoke 0 2 1 -", "B=2 C=1 D=1 mode=- s1=Smoke"},
      {"ANIMA Smoke 0 2 2 -", "B=2 C=2 D=1 mode=- s1=Smoke"},
      {"ANIMA Smoke 0 2 3 9 -", "B=2 C=3 D=1 E=9 mode=- s1=Smoke"},
      {"ANIMA Smoke 0 2 4 9 -", "B=2 C=4 D=1 E=9 mode=- s1=Smoke"},
      {"ANIMA Smoke 0 2 5 9 -", "B=2 C=5 D=1 E=9 mode=- s1=Smoke"},
      {"ANIMA Smoke 1 2 6 9 x", "A=1 B=2 C=6 D=1 E=9 mode=x s1=Smoke"},
      {"ANIMA Smoke 0 2 7 -", "B=2 C=7 D=1 mode=- s1=Smoke"},
      {"ANIMA Smoke 0 2 65539 9 -", "B=2 C=3 D=1 E=9 mode=- s1=Smoke"},  // the kind as its 16 bits
      {"WALKEFFECT VOSK 1 BIRD.SND", "A=1 D=102 E=1 s1=VOSK s2=BIRD.SND"},
      {"WALKEFFECT Bob 1 BIRD.SND 2 3 4", "A=1 B=2 C=3 D=1 E=1 F=4 s1=Bob s2=BIRD.SND"},
      {"WALKEFFECT Nobody 1 BIRD.SND 2 3 4", "A=1 B=2 C=3 D=-1 E=1 F=4 s1=Nobody s2=BIRD.SND"},
      {"WALKEFFECT vosk 1 BIRD.SND 2 3 4", "A=1 B=2 C=3 D=-1 E=1 F=4 s1=vosk s2=BIRD.SND"},
  }));
  // A kind 3 without its track takes the mode word for the track and the next keyword
  // for its mode: the rest of the macro shifts.
  Compile("[T] ANIMA Smoke 0 2 3 - STAYDEF LOCK");
  EXPECT_EQ(Opcodes(), (Ops{5, 94}));
  EXPECT_EQ(Fields(Command(0)), "B=2 C=3 D=1 mode=S s1=Smoke");
}

// ---------------------------------------------------------------- numbers

TEST_F(CompileTest, NumbersReadLikeTheCLibrary) {
  const std::string words[] = {
      "12abc", "abc", "-7", "+5", "70000", "-70000", "0x10", "32767", "32768", "65535",
      "65536", "-32769", "2147483648", "4294967297", "-4294967297", "9999999999999",
      "-999999999999", "12345678901234", "99999999999999999999", "+-5", "-", "+", "00012",
      "1.9", "1e3", "\xB9" "5",
  };
  for (const std::string& w : words) {
    Compile("[T] EXTRA " + w + " STAYDEF");
    ASSERT_EQ(MacroCommands.count, 2) << w;
    // The C library reads the first 13 characters (the field the number is copied into).
    const int16_t expected = int16_t(uint16_t(std::atoi(w.substr(0, 13).c_str())));
    EXPECT_EQ(Command(0).A, expected) << w;
    EXPECT_EQ(ParseMacroNumber(w.c_str()), expected) << w;
  }
}

TEST_F(CompileTest, FloatsReadLikeTheCLibrary) {
  const std::string words[] = {
      "1.5", "-0.25", "0.1", "1e3", "abc", "1.5abc", "3.4028236e38", "-3.4028236e38", "1e-50",
      "0x1p3", "inf", "-INF", ".5", "5.",
      // Between two floats and just above their midpoint: a double rounds it onto the
      // midpoint and the float then to even, which a direct float reading does not.
      "1.00000005960464477539062501",
  };
  for (const std::string& w : words) {
    Compile("[T] BRIGHTNESS " + w + " STAYDEF");
    ASSERT_EQ(MacroCommands.count, 2) << w;
    const float expected = float(std::atof(w.c_str()));
    EXPECT_EQ(std::memcmp(&Command(0).R, &expected, sizeof expected), 0)
        << w << ": " << Command(0).R << " vs " << expected;
  }
  Compile("[T] BRIGHTNESS nan STAYDEF");
  EXPECT_TRUE(std::isnan(Command(0).R));
}

// ---------------------------------------------------------------- limits

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
std::string Headers(int n, const std::string& body) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "[M" + std::to_string(i) + "]" + body + "\n";
  return out;
}

TEST_F(CompileTest, TableLimits) {
  Compile("[A]" + Repeat(" STAYDEF", 1499));
  EXPECT_EQ(MacroCommands.count, 1499);
  EXPECT_EQ(MacroRows(), (Rows{{"A", 0, 1499}}));

  Compile(Headers(149, " STAYDEF"));
  EXPECT_EQ(Macros.count, 149);
  EXPECT_EQ(MacroCommands.count, 149);
  EXPECT_EQ(MacroRows().back(), (MacroRow{"M148", 148, 1}));

  Compile(Headers(150, ""));
  EXPECT_EQ(Macros.count, 150) << "150 macros fit while the last is empty";
  EXPECT_EQ(MacroCommands.count, 0);

  struct Case {
    const char* why;
    std::string text;
    const char* report;
  } cases[] = {
      {"the 1,500th command, even as the file's last", "[A]" + Repeat(" STAYDEF", 1500),
       "Macros Error\nKomend : 1500\nMakr   : 1\n"},
      {"the first command of the 150th macro", Headers(150, " STAYDEF"),
       "Macros Error\nKomend : 150\nMakr   : 150\n"},
      {"the 151st header, with no command anywhere", Headers(151, ""),
       "Macros Error\nKomend : 0\nMakr   : 150\n"},
      {"a 151st header at the very end", Headers(149, " LOCK") + "[Y] [Z]",
       "Macros Error\nKomend : 149\nMakr   : 150\n"},
  };
  for (const Case& c : cases) {
    fake::Stdout().clear();
    platform::TraceLog().clear();
    EXPECT_EQ(CompileExit(c.text), 1) << c.why;
    EXPECT_EQ(fake::Stdout(), c.report) << c.why;
    const auto& log = platform::TraceLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "CloseTimers"), log.end())
        << c.why << ": the timers stop";
  }
}

// ---------------------------------------------------------------- robustness

TEST_F(CompileTest, ScriptsThatStopTooSoonKeepWhatWasComplete) {
  ExpectTables({
      {"inside a '/*' comment", "[A] STAYDEF /* never closed", {{"A", 0, 1}}, {81}},
      {"inside a '/' comment", "[A] STAYDEF / never closed", {{"A", 0, 1}}, {81}},
      {"inside the comment before the first header", "/ never closed [A] STAYDEF", {}, {}},
      {"inside the '/*' comment before the first header", "/ a / /* [A] STAYDEF", {}, {}},
      {"after the comments before the first header", "/ a / /* b */", {}, {}},
      {"right after a header", "[A] STAYDEF [B]", {{"A", 0, 1}, {"B", 1, 0}}, {81}},
      {"a header alone", "[A]", {{"A", 0, 0}}, {}},
      {"inside a command's numbers", "[A] STAYDEF CHWINDOW lamp 1 2", {{"A", 0, 1}}, {81}},
      {"before a command's float", "[A] LOCK SETPERSONDATA Bob 1", {{"A", 0, 1}}, {94}},
      {"between an area's two words", "[A] LOCK SETAREA EXIT", {{"A", 0, 1}}, {94}},
      {"before a mode", "[A] LOCK WALKTO Bob 1 2", {{"A", 0, 1}}, {94}},
      {"before an unknown word's count", "[A] LOCK FOO", {{"A", 0, 1}}, {94}},
      {"before ANIMA's track", "[A] LOCK ANIMA Smoke 0 1 3", {{"A", 0, 1}}, {94}},
      {"before WALKEFFECT's person values", "[A] LOCK WALKEFFECT Bob 1 BIRD.SND 2",
       {{"A", 0, 1}}, {94}},
      {"trailing blanks and zero bytes", std::string("[A] STAYDEF \r\n") + std::string(2, '\0') + " ",
       {{"A", 0, 1}}, {81}},
  });
}

TEST_F(CompileTest, LongWordsAreCut) {
  const std::string w39(39, 'a'), w40(40, 'b'), w300(300, 'c');
  Compile("[" + std::string(60, 'h') + "] MESSAGE " + w39 + " MESSAGE " + w40 + " RUNAVX " + w300 +
          " " + w300 + " EXTRA " + std::string(300, '7') + " HIDE " + w300 + " " + w300 + " 3 [" +
          w300 + "] STAYDEF");
  ASSERT_EQ(Opcodes(), (Ops{108, 108, 131, 37, 10, 111, 81}));
  EXPECT_EQ(MacroRows(), (Rows{{std::string(59, 'H'), 0, 6}, {std::string(59, 'C'), 6, 1}}));
  EXPECT_EQ(Command(0).s1, w39);
  EXPECT_EQ(Command(1).s1, w40.substr(0, 39));
  EXPECT_EQ(Command(2).s1, w300.substr(0, 39));
  EXPECT_EQ(Command(2).s2, w300.substr(0, 39));
  EXPECT_EQ(Command(3).A, int16_t(uint16_t(std::atoi(std::string(13, '7').c_str()))));
  EXPECT_EQ(Fields(Command(4)), "A=-1 s1=" + w300.substr(0, 39));
  EXPECT_EQ(Fields(Command(5)), "A=3") << "an unknown 300-byte word and its count";

  // A name is looked up whole, not by its cut copy.
  CopyText(Persons.p[1].name, std::string(19, 'P').c_str());
  Compile("[T] HIDE " + std::string(19, 'P') + " HIDE " + std::string(20, 'P'));
  EXPECT_EQ(Command(0).A, 1);
  EXPECT_EQ(Command(1).A, -1);
}

TEST_F(CompileTest, TheTextBufferLimit) {
  // 200,000 bytes: one command, then blanks to the end.
  std::string text = "[A] STAYDEF";
  text.resize(200000, ' ');
  Compile(text);
  EXPECT_EQ(MacroRows(), (Rows{{"A", 0, 1}}));

  text.push_back(' ');
  fake::Stdout().clear();
  EXPECT_EQ(CompileExit(text), 1);
  EXPECT_EQ(fake::Stdout(), std::string("File too large: ") + kScriptName + "\n");
}

TEST_F(CompileTest, AMissingScriptLeavesNoMacros) {
  Compile("[A] STAYDEF");
  ASSERT_EQ(Macros.count, 1);
  CloseAllPaks();
  datakit::PakLayout pak;
  pak.entries.push_back(datakit::PakEntry("OTHER.MCC", std::string_view("x")));
  OpenArchive(pak);
  CompileMacros(kScriptName);
  EXPECT_EQ(Macros.count, 0);
  EXPECT_EQ(MacroCommands.count, 0);
}

// The script as the game stores it, scrambled by hand: each byte is (106 - b) mod 256.
TEST_F(CompileTest, AHandScrambledScript) {
  // "[A] HIDE Bob\n[b] MESSAGE \xB9"
  const std::vector<uint8_t> bytes = {0x0F, 0x29, 0x0D, 0x4A, 0x22, 0x21, 0x26, 0x25,
                                      0x4A, 0x28, 0xFB, 0x08, 0x60, 0x0F, 0x08, 0x0D,
                                      0x4A, 0x1D, 0x25, 0x17, 0x17, 0x29, 0x23, 0x25,
                                      0x4A, 0xB1};
  CompileStored(bytes);
  EXPECT_EQ(MacroRows(), (Rows{{"A", 0, 1}, {"B", 1, 1}}));
  ASSERT_EQ(Opcodes(), (Ops{10, 108}));
  EXPECT_EQ(Fields(Command(0)), "A=1 s1=Bob");
  EXPECT_EQ(Fields(Command(1)), "s1=\xB9") << "a byte above 127 is a word byte";
}

// While the last key typed is 'M', each compiled keyword is drawn at (10, 40) of the view.
TEST_F(CompileTest, TheKeywordTrace) {
  DisplayState.backWidth = kBackBufferWidth;
  DisplayState.backHeight = 480;
  DisplayState.backBuffer.assign(size_t{kBackBufferWidth} * 480, 0x1234);
  InputState.lastCharacter = 'M';
  Compile("[A] STAYDEF hidetalk");
  InputState.lastCharacter = 0;
  EXPECT_EQ(Opcodes(), (Ops{81, 17})) << "the compile itself is the same";
  size_t yellow = 0, changed = 0;
  for (size_t i = 0; i < DisplayState.backBuffer.size(); ++i) {
    changed += DisplayState.backBuffer[i] != 0x1234;
    yellow += DisplayState.backBuffer[i] == 0xFFE0;
  }
  EXPECT_GT(yellow, 20u);
  EXPECT_EQ(DisplayState.backBuffer[size_t(39) * kBackBufferWidth + 10], 0x1234);
  EXPECT_EQ(DisplayState.backBuffer[size_t(40) * kBackBufferWidth + 10], 0x0000) << "the box";
  EXPECT_LT(changed, size_t(15) * kBackBufferWidth);

  DisplayState.backBuffer.assign(size_t{kBackBufferWidth} * 480, 0x1234);
  Compile("[A] STAYDEF");
  for (uint16_t p : DisplayState.backBuffer) ASSERT_EQ(p, 0x1234) << "nothing drawn without 'M'";
  DisplayState.backBuffer.clear();
}

}  // namespace
