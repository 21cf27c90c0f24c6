// The checks every command handler makes on the indexes the script compiler resolved.
// A name that did not resolve leaves -1, 102, a field from an earlier scene or an index
// past the scene's table; such a command does nothing (and a waiting one does not wait).
#pragma once
#include <cstdint>

#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "script/macros.h"
#include "script/variables.h"

inline bool IndexBelow(int32_t index, int32_t count, int32_t limit) {
  return index >= 0 && index < count && index < limit;
}

// A person of the scene; the hero (102) is not one.
inline bool ValidPerson(int16_t i) { return IndexBelow(i, Persons.count, kMaxPersons); }
// A person of the scene or the hero, where a command addresses either.
inline bool ValidPersonOrHero(int16_t i) { return i == kHeroPerson || ValidPerson(i); }
inline bool ValidElement(int16_t i) {
  return IndexBelow(i, SceneElements.count, kMaxSceneElements);
}
// An animation; the shadow records after them are not.
inline bool ValidAnima(int16_t i) { return IndexBelow(i, Animas.count, kMaxAnimas); }
// A shadow record: the records that follow the animations.
inline bool ValidShadowRecord(int16_t i) {
  return i >= Animas.count && IndexBelow(i, int32_t(Animas.count) + Animas.shadowCount, kMaxAnimas);
}
inline bool ValidFace(int16_t i) { return IndexBelow(i, Faces.count, kMaxFaces); }
inline bool ValidSample(int16_t i) {
  return IndexBelow(i, SceneSamples.count, kMaxSceneSampleCount);
}
inline bool ValidDialogLine(int16_t i) {
  return IndexBelow(i, DialogLines.count, kMaxDialogLines);
}
inline bool ValidAnswerGroup(int16_t i) {
  return IndexBelow(i, AnswerGroups.count, kMaxAnswerGroups);
}
inline bool ValidVariable(int16_t i) {
  return IndexBelow(i, GameVariableTable.count, kMaxGameVariables);
}
inline bool ValidArea(int16_t i) {
  return IndexBelow(i, int32_t(SceneAreas.highest) + 1, kMaxAreas);
}
inline bool ValidMacro(int16_t i) { return IndexBelow(i, Macros.count, kMaxMacros); }
