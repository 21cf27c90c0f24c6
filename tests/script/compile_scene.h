// A scene for the macro compiler, its names filled straight into the game's tables so
// every kind of name the compiler looks up has a table to find it in. Shared by the
// compiler tests and the compiler's fuzz target, so it holds no test-framework code.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "script/variables.h"
#include "shell/names.h"

namespace compile_scene {

// Each list fills its table from index 0 and sets the table's count; "" (or a 0 id)
// leaves a slot unnamed.
struct SceneNames {
  std::vector<const char*> persons;
  std::vector<const char*> elements;  // screen objects 700, 701, ...
  std::vector<const char*> animas;
  std::vector<const char*> shadows;  // the shadow records, after the animations
  std::vector<const char*> faces;
  std::vector<int16_t> lines;   // dialogue line ids
  std::vector<int32_t> groups;  // answer-group base ids
  std::vector<const char*> samples;
  std::vector<std::pair<const char*, int16_t>> areas;  // name, occurrence
  const char* insertion = "";  // the one insertion
  std::vector<const char*> variables;
};

inline void FillScene(const SceneNames& n) {
  for (size_t i = 0; i < n.persons.size(); ++i) CopyText(Persons.p[i].name, n.persons[i]);
  Persons.count = int16_t(n.persons.size());

  for (size_t i = 0; i < n.elements.size(); ++i) {
    CopyText(SceneElements.e[i].name, n.elements[i]);
    SceneElements.e[i].objectId = uint16_t(700 + i);
  }
  SceneElements.count = int16_t(n.elements.size());

  for (size_t i = 0; i < n.animas.size(); ++i) CopyText(Animas.a[i].name, n.animas[i]);
  for (size_t i = 0; i < n.shadows.size(); ++i) CopyText(Animas.a[n.animas.size() + i].name, n.shadows[i]);
  Animas.count = int16_t(n.animas.size());
  Animas.shadowCount = int16_t(n.shadows.size());

  for (size_t i = 0; i < n.faces.size(); ++i) CopyText(Faces.f[i].name, n.faces[i]);
  Faces.count = int16_t(n.faces.size());

  for (size_t i = 0; i < n.lines.size(); ++i) DialogLines.l[i].id = n.lines[i];
  DialogLines.count = int16_t(n.lines.size());
  for (size_t i = 0; i < n.groups.size(); ++i) AnswerGroups.g[i].baseId = n.groups[i];
  AnswerGroups.count = int16_t(n.groups.size());

  for (size_t i = 0; i < n.samples.size(); ++i) {
    SceneSamples.name[i] = {};
    CopyText(SceneSamples.name[i].data(), SceneSamples.name[i].size(), n.samples[i]);
  }
  SceneSamples.count = int16_t(n.samples.size());

  for (size_t i = 0; i < n.areas.size(); ++i) {
    CopyText(SceneAreas.a[i].name, n.areas[i].first);
    SceneAreas.a[i].occurrence = n.areas[i].second;
  }
  SceneAreas.highest = int16_t(int(n.areas.size()) - 1);

  CopyText(Insertions.i[0].name, n.insertion);
  Insertions.count = 1;

  for (size_t i = 0; i < n.variables.size(); ++i)
    CopyText(GameVariableTable.names[i].data(), kVariableNameSize, n.variables[i]);
  GameVariableTable.count = int16_t(n.variables.size());
}

}  // namespace compile_scene
