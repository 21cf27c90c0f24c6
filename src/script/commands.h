// The macro language's keyword table: every keyword with its number and the words that
// follow it, argument by argument: what kind of word it is, which fields of the compiled
// command it fills, and the two arguments whose presence depends on a value read before
// them. The compiler reads its argument counts from here only, and so do the script writer
// of the data tools and the dump of vqtool, so a count is right (or wrong) in one place.
//
// The table is constexpr so the data tools can use it without linking the game.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/macros.h"

// What one argument word (two for an area) is, and how it is resolved.
enum class MacroArgKind : uint8_t {
  Word,           // copied into the text field
  Int,            // a number (at most 13 characters, like atoi), low 16 bits
  Float,          // a number like atof, into R
  IntOrVar,       // a number, or "*NAME": the variable's index, flag 1, NAME into s2
  Mode,           // the word's first character into mode ('-' = wait)
  Person,         // FindPerson: 102 for VOSK, -1 when none
  Element,        // FindSceneElement, -1 when none
  Anima,          // FindAnima, -1 when none
  Shadow,         // FindShadowRecord; NULL or none: -1
  Face,           // FindFaceByName, -1 when none
  Line,           // a number, then FindDialogLineById (0 when none)
  Group,          // a number, then FindAnswerGroupById (0 when none)
  Sample,         // FindSampleByName over the scene's samples, -1 when none
  Var,            // the first variable of that name; none: the field is left as it is
  Area,           // a name, then its occurrence number: the area that has both; none:
                  // the field keeps the number
  Speaker,        // LEFT (C -10, B 1), RIGHT (C -11, B 2), VOSK 102, POS -12, a person
  MusicName,      // cut just after its first '-' (from the 2nd character), + "22.PMS"
  CompareOp,      // first character '>' 0, '=' 1, '<' 2; any other leaves the field
  TempoWord,      // "FREE" gives 0, any other word 1
  ScrollSide,     // first character 'L' gives 0, any other 1
  FaceSide,       // mode := first character; the value field := 1 when the second is '*'
  PersonOrExtra,  // "EXTRA" gives -1, else a person
};

// The fields of a compiled command an argument can fill.
enum class MacroField : uint8_t { None, A, B, C, D, E, F, G, R, S1, S2, Mode };

// When an argument is there at all.
enum class MacroArgWhen : uint8_t {
  Always,
  TrackKind,  // only when C (read before it) is 3, 4, 5 or 6: ANIMA's track
  NotHero,    // only when the first word is not "VOSK": WALKEFFECT's person values
};

// An int-or-var naming a variable that does not exist.
enum class MacroMissingVar : uint8_t {
  LeaveUnset,  // the value field is not written
  IndexZero,   // index 0, the scratch variable
};

struct MacroArg {
  MacroArgKind kind = MacroArgKind::Word;
  MacroField text = MacroField::None;   // where the word itself is copied, if anywhere
  MacroField value = MacroField::None;  // the number or the resolved index
  MacroField flag = MacroField::None;   // IntOrVar: 1 for a variable, 0 for a number
  MacroArgWhen when = MacroArgWhen::Always;
  MacroMissingVar missing = MacroMissingVar::LeaveUnset;

  constexpr int Words() const { return kind == MacroArgKind::Area ? 2 : 1; }
};

// What a command does with its fields once all its words are read.
enum class MacroAfterArgs : uint8_t {
  Nothing,
  CFromD,             // EFFECT: the second number is replaced by the third
  AFromC,             // EFFECTVOLUME: the channel word is replaced by the volume
  AElementObject,     // TAKE: A := the screen-object id of element B
  AskInsertion,       // INITFIRST: InsertionExists(s2), answer unused
};

inline constexpr size_t kMaxMacroArgs = 8;

struct MacroCommandShape {
  uint16_t number = 0;
  std::string_view keyword;
  uint8_t argCount = 0;
  std::array<MacroArg, kMaxMacroArgs> args{};
  MacroAfterArgs after = MacroAfterArgs::Nothing;
  int8_t nesting = 0;  // +1 opens a conditional, -1 closes one

  // The words that follow the keyword: the least, and the most (the value-dependent
  // arguments and the area's second word counted).
  constexpr int MinWords() const {
    int n = 0;
    for (size_t i = 0; i < argCount; ++i)
      if (args[i].when == MacroArgWhen::Always) n += args[i].Words();
    return n;
  }
  constexpr int MaxWords() const {
    int n = 0;
    for (size_t i = 0; i < argCount; ++i) n += args[i].Words();
    return n;
  }
};

inline constexpr uint16_t kDoNothingOpcode = 111;
inline constexpr uint16_t kStayDefOpcode = 81;
inline constexpr size_t kMacroKeywordCount = 156;

namespace macro_table_detail {
using K = MacroArgKind;
using F = MacroField;

constexpr MacroArg Word(F text) { return {K::Word, text}; }
constexpr MacroArg Int(F value) { return {K::Int, F::None, value}; }
constexpr MacroArg Flt() { return {K::Float, F::None, F::R}; }
constexpr MacroArg Mode() { return {K::Mode, F::None, F::Mode}; }
// The name word goes into the text field too: the commands' handlers and any lint read it.
constexpr MacroArg Named(K kind, F text, F value) { return {kind, text, value}; }
constexpr MacroArg Person(F text, F value) { return Named(K::Person, text, value); }
constexpr MacroArg Element(F text, F value) { return Named(K::Element, text, value); }
constexpr MacroArg Anima(F text, F value) { return Named(K::Anima, text, value); }
constexpr MacroArg Sample(F text, F value) { return Named(K::Sample, text, value); }
constexpr MacroArg Var(F text, F value) { return Named(K::Var, text, value); }
constexpr MacroArg Area(F value) { return Named(K::Area, F::S1, value); }
constexpr MacroArg Line(F value) { return {K::Line, F::None, value}; }
constexpr MacroArg Group(F value) { return {K::Group, F::None, value}; }
constexpr MacroArg Speaker() { return {K::Speaker, F::S1, F::C}; }
constexpr MacroArg IntOrVar(F value, F flag, MacroMissingVar missing) {
  return {K::IntOrVar, F::None, value, flag, MacroArgWhen::Always, missing};
}
constexpr MacroArg Only(MacroArgWhen when, MacroArg a) {
  a.when = when;
  return a;
}
constexpr MacroArg Special(K kind, F text, F value) { return {kind, text, value}; }

template <class... Args>
constexpr MacroCommandShape Cmd(uint16_t number, std::string_view keyword, Args... args) {
  MacroCommandShape s{number, keyword, uint8_t(sizeof...(Args)), {args...}};
  return s;
}
constexpr MacroCommandShape With(MacroCommandShape s, MacroAfterArgs after) {
  s.after = after;
  return s;
}
constexpr MacroCommandShape Nest(MacroCommandShape s, int8_t nesting) {
  s.nesting = nesting;
  return s;
}

constexpr auto Zero = MacroMissingVar::IndexZero;
constexpr auto Unset = MacroMissingVar::LeaveUnset;

// clang-format off
inline constexpr std::array<MacroCommandShape, kMacroKeywordCount> kTable = {{
  Cmd(1, "CHWINDOW", Word(F::S1), Int(F::A), Int(F::B), Int(F::C), Int(F::D)),
  Cmd(2, "SETPOSITION", Person(F::S1, F::C), IntOrVar(F::A, F::E, Zero), IntOrVar(F::B, F::D, Zero)),
  With(Cmd(3, "INITFIRST", Person(F::S1, F::B), Word(F::S2), Int(F::A)), MacroAfterArgs::AskInsertion),
  Cmd(4, "SETPERSONDATA", Person(F::S1, F::D), Int(F::A), Flt(), Int(F::B), Int(F::C)),
  Cmd(5, "ANIMA", Anima(F::S1, F::D), Int(F::A), Int(F::B), Int(F::C),
      Only(MacroArgWhen::TrackKind, Int(F::E)), Mode()),
  Cmd(6, "STOPANIMA", Anima(F::S1, F::D)),
  Cmd(7, "WALKTO", Person(F::S1, F::C), IntOrVar(F::A, F::E, Unset), IntOrVar(F::B, F::D, Unset), Mode()),
  Cmd(8, "RUNINSERTION", Person(F::S1, F::B), Word(F::S2), Flt(), Int(F::A), Mode()),
  Cmd(9, "RUNFILM", Word(F::S1), Int(F::A), Int(F::B), Int(F::C)),
  Cmd(10, "HIDE", Person(F::S1, F::A)),
  Cmd(11, "TALK", Speaker(), Line(F::A), Int(F::B), Mode()),
  Cmd(12, "DIALOG", Word(F::S1), Group(F::A)),
  Cmd(13, "ACTIVEMACRO", Word(F::S1)),
  Nest(Cmd(14, "IFANSWER", Group(F::C), Int(F::A)), 1),
  Nest(Cmd(15, "ENDIF"), -1),
  Cmd(16, "SHOWFRAME", Person(F::S1, F::B), Int(F::A)),
  Cmd(17, "HIDETALK"),
  Cmd(18, "SHADOWBY", Word(F::S1), Int(F::A), Int(F::B), Int(F::C)),
  Cmd(19, "SETSHADOW", Person(F::S1, F::B), Int(F::A)),
  Cmd(20, "GOTOSCENE", Word(F::S1)),
  Cmd(21, "PUNDERP", Person(F::S1, F::A), Person(F::S2, F::B)),
  Cmd(22, "PUNDERE", Person(F::S1, F::A), Element(F::S2, F::B)),
  Cmd(23, "WALKTODIR", Person(F::S1, F::D), IntOrVar(F::A, F::E, Unset), IntOrVar(F::B, F::F, Unset),
      Int(F::C), Mode()),
  Cmd(24, "SHOWFACE", Named(K::Face, F::S1, F::A), Special(K::FaceSide, F::None, F::B)),
  Cmd(25, "HIDEFACE", Mode()),
  Cmd(26, "LET", Var(F::S1, F::B), IntOrVar(F::A, F::E, Unset)),
  Nest(Cmd(27, "IF", Var(F::S1, F::C), Int(F::A)), 1),
  Cmd(28, "SHOWANIMAFRAME", Anima(F::S1, F::D), Int(F::A)),
  Cmd(29, "POVERE", Person(F::S1, F::A), Element(F::S2, F::B)),
  With(Cmd(30, "EFFECT", Sample(F::S1, F::B), Int(F::A), Int(F::C), Int(F::D)), MacroAfterArgs::CFromD),
  With(Cmd(32, "EFFECTVOLUME", Sample(F::S1, F::B), Int(F::A), Int(F::C)), MacroAfterArgs::AFromC),
  Cmd(33, "TALKRANDOM", Speaker(), Group(F::A), Int(F::B), Mode()),
  With(Cmd(34, "TAKE", Element(F::S1, F::B)), MacroAfterArgs::AElementObject),
  Cmd(35, "RUNFILMP", Word(F::S1), Int(F::A), Int(F::B), Int(F::C)),
  Cmd(37, "EXTRA", Int(F::A)),
  Cmd(38, "MOVEAR", Person(F::S1, F::C), Int(F::A), Int(F::B), Int(F::D)),
  Cmd(39, "SETFRAME", Person(F::S1, F::C), Int(F::A), Int(F::B)),
  Cmd(40, "NOHAVE"),
  Cmd(41, "HIDEE", Element(F::S1, F::A)),
  Cmd(42, "SHOWE", Element(F::S1, F::A)),
  Cmd(43, "SETSHIFTX", Int(F::A)),
  Cmd(44, "SETPOSITIONE", Element(F::S1, F::C), IntOrVar(F::A, F::D, Zero), IntOrVar(F::B, F::E, Zero)),
  Nest(Cmd(45, "IFMOUSEXM", Int(F::A)), 1),
  Nest(Cmd(46, "IFMOUSEXW", Int(F::A)), 1),
  Cmd(47, "SCROLLLEFT"),
  Cmd(48, "SCROLLRIGHT"),
  Cmd(49, "SETSCROLLX1", Int(F::A)),
  Cmd(50, "SETSCROLLX2", Int(F::A)),
  Cmd(51, "SETPOSXY", Int(F::A), Int(F::B)),
  Cmd(52, "SETCHKPRIOR", Person(F::S1, F::B), Int(F::A)),
  Cmd(54, "BRIGHTNESS", Flt()),
  Cmd(55, "SETPERSPY", Person(F::S1, F::B), Int(F::A)),
  Cmd(56, "MOVEP", Person(F::S1, F::C), Int(F::A), Int(F::B)),
  Cmd(57, "STOPANIMAFRAME", Anima(F::S1, F::D), Int(F::A)),
  Cmd(58, "SETDIALOG", Group(F::A), Int(F::B), Int(F::C)),
  Cmd(59, "STOPANIMANEG", Anima(F::S1, F::D)),
  Cmd(60, "SETANIMAFRAME", Anima(F::S1, F::D), Int(F::A), Int(F::B)),
  Cmd(61, "DEACTIVESELF"),
  Cmd(62, "EOVERE", Element(F::S1, F::A), Element(F::S2, F::B)),
  Cmd(63, "MUSIC", Special(K::MusicName, F::S1, F::None), Int(F::A), Int(F::B)),
  Cmd(64, "MOVEE", Element(F::S1, F::C), Int(F::A), Int(F::B)),
  Cmd(65, "BRIGHTNESSE", Element(F::S1, F::A), Flt()),
  Cmd(66, "WALKEFFECT", Person(F::S1, F::D), Int(F::A), Sample(F::S2, F::E),
      Only(MacroArgWhen::NotHero, Int(F::B)), Only(MacroArgWhen::NotHero, Int(F::C)),
      Only(MacroArgWhen::NotHero, Int(F::F))),
  Cmd(67, "HAVEGUN"),
  Cmd(68, "NOHAVEGUN"),
  Cmd(69, "ACTIVEMACROAT", Word(F::S1), Int(F::A)),
  Cmd(70, "HAVETOOL", Element(F::S1, F::A)),
  Cmd(71, "NOHAVETOOL", Word(F::S1)),
  Cmd(72, "INC", Var(F::S1, F::B)),
  Cmd(73, "WAITWHILE", Var(F::S1, F::B), Int(F::A)),
  Cmd(74, "STAY", Word(F::S1)),
  Cmd(75, "GAMEOVER"),
  Cmd(76, "MOVEEP", Element(F::S1, F::C), Int(F::A), Int(F::B)),
  Cmd(77, "WAITWHILEANIMA", Anima(F::S1, F::D)),
  Cmd(80, "SHOWFRAMEDIR", Person(F::S1, F::B), Int(F::A), Int(F::C)),
  Cmd(81, "STAYDEF"),
  Cmd(82, "UNLOCK"),
  Cmd(83, "CURSORAS", Word(F::S1)),
  Cmd(84, "ANIMAEFFECT", Anima(F::S1, F::D), Int(F::F), Int(F::A), Sample(F::S2, F::E), Int(F::B),
      Int(F::C), Int(F::G)),
  Cmd(85, "SETAREA", Area(F::A), Int(F::B)),
  Cmd(86, "WAITTOANIMAFRAME", Anima(F::S1, F::D), Int(F::A)),
  Cmd(87, "SCROLLMARGINL", Int(F::A)),
  Cmd(88, "SCROLLMARGINR", Int(F::A)),
  Cmd(89, "OUTMACRO"),
  Cmd(90, "NORMALMACRO"),
  Nest(Cmd(91, "IFF", Var(F::S1, F::C), Special(K::CompareOp, F::S2, F::D), Int(F::A)), 1),
  Cmd(92, "AUTOINCRANGE", Var(F::S1, F::C), Int(F::A), Int(F::B)),
  Cmd(93, "CONTINUEANIMA", Anima(F::S1, F::D)),
  Cmd(94, "LOCK"),
  Cmd(95, "HIDEFACEAT", Mode()),
  Cmd(96, "INCLUDE", Word(F::S1)),
  Cmd(97, "LOOKTO", IntOrVar(F::A, F::C, Zero), IntOrVar(F::B, F::D, Zero)),
  Cmd(98, "GETPERSONX", Person(F::S1, F::A), Var(F::S2, F::B)),
  Cmd(99, "GETPERSONY", Person(F::S1, F::A), Var(F::S2, F::B)),
  Cmd(100, "INCC", Var(F::S1, F::B), Int(F::A)),
  Cmd(101, "LOCKWALK"),
  Cmd(102, "UNLOCKWALK"),
  Cmd(103, "WAITWHILEEFFECT", Sample(F::S1, F::B)),
  Cmd(104, "SETDARKNESSANIMA", Anima(F::S1, F::D), Flt()),
  Cmd(106, "SETDIRWALK", Person(F::S1, F::C), Int(F::A)),
  Cmd(108, "MESSAGE", Word(F::S1)),
  Cmd(109, "POINTROTATE", Int(F::A)),
  Cmd(110, "RUNGLOBALFILMP", Word(F::S1), Int(F::A), Int(F::B), Int(F::C)),
  Cmd(111, "DONOTHING", Int(F::A)),
  Cmd(112, "SETPOSITIONEV", Element(F::S1, F::C), Int(F::A), Int(F::B)),
  Cmd(113, "SLAP"),
  Cmd(114, "SHOOT"),
  Cmd(115, "ACTIVEMACROANIMA", Word(F::S1), Anima(F::S2, F::B), Int(F::C), Int(F::A)),
  Cmd(116, "PAUSE"),
  Cmd(117, "EXITGAME"),
  Cmd(118, "SETSPECAREA", Area(F::A), Int(F::B)),
  Cmd(119, "ROTATETO", IntOrVar(F::A, F::C, Zero), IntOrVar(F::B, F::D, Zero)),
  Cmd(120, "MACRODESTRUCTOR", Word(F::S1)),
  Cmd(121, "BLOCKMACRO", Word(F::S1)),
  Cmd(122, "UNBLOCKMACRO", Word(F::S1)),
  Cmd(123, "PINAREA", Person(F::S1, F::A), Area(F::B), Var(F::S1, F::C)),
  Cmd(124, "ANIMADELAY", Anima(F::S1, F::A), Int(F::B)),
  Cmd(125, "RANDOM", Var(F::S1, F::A), Int(F::B), Int(F::C)),
  Cmd(126, "DEACTIVEMACRO", Word(F::S1)),
  Cmd(128, "MIXING", Int(F::A)),
  Cmd(129, "REFRESHSCREEN"),
  Cmd(130, "CLEARANIMABUFFER", Anima(F::S1, F::D)),
  Cmd(131, "RUNAVX", Word(F::S1), Word(F::S2)),
  Cmd(132, "VOSKTEMPO", Special(K::TempoWord, F::S1, F::A)),
  Cmd(133, "CLEARMENUBAR", Int(F::A)),
  Cmd(134, "UNLOCKCANAL", Int(F::A)),
  Cmd(135, "POINTINSECAREA", Var(F::S1, F::A), Var(F::S1, F::B), Var(F::S1, F::C)),
  Cmd(136, "TALKRANDOMINDEX", Speaker(), Group(F::A), Int(F::D), Int(F::B), Mode()),
  Cmd(137, "MOUSETOTOOL"),
  Cmd(138, "RELATIVEMULP", Person(F::S1, F::A), Flt()),
  Cmd(139, "MINSHADOW", Person(F::S1, F::B), Int(F::C), Int(F::A)),
  Cmd(140, "MAXSHADOW", Person(F::S1, F::B), Int(F::C), Int(F::A)),
  Cmd(141, "PUTSHADOW", Int(F::A), Int(F::B), Flt()),
  Cmd(142, "ANIMASHADOW", Anima(F::S1, F::A), Person(F::S1, F::B), Named(K::Shadow, F::S1, F::C),
      Int(F::D)),
  Cmd(143, "SHIFTSHADOWP", Person(F::S1, F::A), Int(F::B), Int(F::C)),
  Cmd(144, "PICKUP", Int(F::A)),
  Cmd(145, "MUSICVOLUME", Flt()),
  Cmd(146, "GIVE", Int(F::A)),
  Cmd(147, "SHOOTF", Int(F::A)),
  Cmd(148, "SLAPF", Int(F::A)),
  Cmd(149, "REACTIVESELF"),
  Cmd(150, "SETPOSSCROLL", Special(K::ScrollSide, F::S1, F::C), Int(F::A), Int(F::B)),
  Cmd(151, "CHKDISTANCE", Person(F::S1, F::A), Int(F::B)),
  Cmd(152, "POINTINWALKAREA", Var(F::S1, F::A), Var(F::S1, F::B), Var(F::S1, F::C)),
  Cmd(153, "SETSCROLL", Int(F::A)),
  Cmd(154, "SETSPECSHADOW", Person(F::S1, F::A), Element(F::S1, F::B)),
  Cmd(155, "SHOWSHADOW", Special(K::PersonOrExtra, F::S1, F::A), Int(F::B), Int(F::C), Flt()),
  Cmd(156, "SHADOWSTATUS", Person(F::S1, F::A), Int(F::B)),
  Cmd(157, "HIDESHADOW", Special(K::PersonOrExtra, F::S1, F::A)),
  Cmd(158, "SHADOWONE", Element(F::S1, F::A)),
  Cmd(159, "ITEMPRESENT", Word(F::S1), Var(F::S2, F::A)),
  Cmd(160, "IGNOREAREA", Area(F::A)),
  Cmd(161, "SAVEABLE", Int(F::A)),
  Cmd(162, "EXITTODOS"),
  Cmd(163, "ANYKEY", Var(F::S2, F::A)),
  Cmd(164, "SETPOSITIONEMIX", Element(F::S1, F::C), Int(F::F), IntOrVar(F::A, F::D, Zero),
      IntOrVar(F::B, F::E, Zero), Element(F::S1, F::G)),
}};
// clang-format on

constexpr bool NumbersRise() {
  for (size_t i = 1; i < kTable.size(); ++i)
    if (kTable[i].number <= kTable[i - 1].number) return false;
  return kTable.front().number == 1 && kTable.back().number == kHighestOpcode;
}
// The eight numbers without a keyword.
constexpr bool GapsAre(std::array<uint16_t, 8> gaps) {
  size_t next = 0;
  for (uint16_t n = 1; n <= kHighestOpcode; ++n) {
    bool listed = false;
    for (const MacroCommandShape& s : kTable) listed = listed || s.number == n;
    if (!listed) {
      if (next >= gaps.size() || gaps[next] != n) return false;
      ++next;
    }
  }
  return next == gaps.size();
}
constexpr bool KeywordsUnique() {
  for (size_t i = 0; i < kTable.size(); ++i)
    for (size_t j = i + 1; j < kTable.size(); ++j)
      if (kTable[i].keyword == kTable[j].keyword) return false;
  return true;
}
// Every field a command fills is filled once (a special's extra field aside), and every
// argument has somewhere to go.
constexpr bool ArgsWellFormed() {
  for (const MacroCommandShape& s : kTable) {
    if (s.argCount > kMaxMacroArgs) return false;
    for (size_t i = 0; i < s.argCount; ++i) {
      const MacroArg& a = s.args[i];
      if (a.text == MacroField::None && a.value == MacroField::None) return false;
      if ((a.kind == MacroArgKind::IntOrVar) != (a.flag != MacroField::None)) return false;
    }
  }
  return true;
}
static_assert(NumbersRise(), "keywords are listed by number, 1 to 164");
static_assert(GapsAre({31, 36, 53, 78, 79, 105, 107, 127}), "eight numbers have no keyword");
static_assert(KeywordsUnique());
static_assert(ArgsWellFormed());
}  // namespace macro_table_detail

// The 156 keywords in number order.
inline constexpr const std::array<MacroCommandShape, kMacroKeywordCount>& kMacroCommandShapes =
    macro_table_detail::kTable;

// The entry of an upper-case keyword, or null.
constexpr const MacroCommandShape* FindMacroCommandShape(std::string_view keyword) {
  for (size_t i = 0; i < kMacroKeywordCount; ++i)
    if (macro_table_detail::kTable[i].keyword == keyword) return &macro_table_detail::kTable[i];
  return nullptr;
}
// The entry of a command number, or null (also for the eight numbers without a keyword).
constexpr const MacroCommandShape* MacroCommandShapeOf(uint16_t number) {
  for (size_t i = 0; i < kMacroKeywordCount; ++i)
    if (macro_table_detail::kTable[i].number == number) return &macro_table_detail::kTable[i];
  return nullptr;
}
// The keyword of a command number, or "" for a number without one.
constexpr std::string_view MacroKeyword(uint16_t number) {
  for (size_t i = 0; i < kMacroKeywordCount; ++i)
    if (macro_table_detail::kTable[i].number == number) return macro_table_detail::kTable[i].keyword;
  return {};
}

static_assert(FindMacroCommandShape("DONOTHING")->number == kDoNothingOpcode);
static_assert(FindMacroCommandShape("STAYDEF")->number == kStayDefOpcode);
static_assert(FindMacroCommandShape("ANIMA")->MinWords() == 5 && FindMacroCommandShape("ANIMA")->MaxWords() == 6);
static_assert(FindMacroCommandShape("WALKEFFECT")->MinWords() == 3 &&
              FindMacroCommandShape("WALKEFFECT")->MaxWords() == 6);
static_assert(FindMacroCommandShape("PINAREA")->MinWords() == 4);
static_assert(FindMacroCommandShape("NOSUCH") == nullptr && MacroKeyword(31).empty());

// The compiled command's 16-bit field, or null for R, the texts, the mode and None.
int16_t* MacroIntField(MacroCommand& command, MacroField field);
// The compiled command's text field (s1 or s2), or null.
char* MacroTextField(MacroCommand& command, MacroField field);
// The field's one-letter name ("A".."G", "R", "s1", "s2", "mode"), for dumps and messages.
const char* MacroFieldName(MacroField field);
