// The look-ups by name and number that turn a script's words into indexes of the scene's
// tables; those of persons, elements, animations and shadow records are the dispatch's
// (scene/dispatch.cpp). All comparisons are exact (case counts) and the first match in
// table order wins. A count is never trusted past its table.
#include <algorithm>
#include <cstring>
#include <span>

#include "audio/effects.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "script/macros.h"

namespace {

template <size_t N>
bool SameName(const char (&field)[N], const char* name) {
  return std::strncmp(field, name, N) == 0 && std::strlen(name) < N;
}

int16_t Bounded(int32_t count, int32_t size) { return int16_t(std::clamp(count, 0, size)); }

}  // namespace

int16_t FindFaceByName(const char* name) {
  if (!name) return -1;
  const int16_t n = Bounded(Faces.count, kMaxFaces);
  for (int16_t i = 0; i < n; ++i)
    if (SameName(Faces.f[size_t(i)].name, name)) return i;
  return -1;
}

int16_t FindDialogLineById(int16_t id) {
  const int16_t n = Bounded(DialogLines.count, kMaxDialogLines);
  for (int16_t i = 0; i < n; ++i)
    if (DialogLines.l[size_t(i)].id == id) return i;
  return 0;
}

int16_t FindAnswerGroupById(int16_t id) {
  const int16_t n = Bounded(AnswerGroups.count, kMaxAnswerGroups);
  for (int16_t i = 0; i < n; ++i)
    if (AnswerGroups.g[size_t(i)].baseId == id) return i;
  return 0;
}

bool InsertionExists(const char* name) {
  if (!name) return false;
  const int16_t n = Bounded(Insertions.count, kMaxInsertions);
  for (int16_t i = 0; i < n; ++i)
    if (SameName(Insertions.i[size_t(i)].name, name)) return true;
  return false;
}

int16_t FindSceneArea(const char* name, int16_t occurrence) {
  if (!name) return -1;
  const int16_t n = Bounded(int32_t(SceneAreas.highest) + 1, kMaxAreas);
  for (int16_t i = 0; i < n; ++i) {
    const SceneArea& a = SceneAreas.a[size_t(i)];
    if (a.occurrence == occurrence && SameName(a.name, name)) return i;
  }
  return -1;
}
