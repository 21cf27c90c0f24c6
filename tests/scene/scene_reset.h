// Every scene table back to its state at program start, heap blocks released first: for the
// scene tests and the scene fuzz target alike (no test framework here).
#pragma once
#include <new>

#include "graphics/sprites.h"
#include "scene/hero.h"
#include "scene/insertions.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/scenefilms.h"
#include "scene/talk.h"
#include "scene/walk.h"

namespace scene_reset {
template <typename T>
void Fresh(T& global) {
  global.~T();
  new (&global) T();
}
}  // namespace scene_reset

inline void ResetSceneTables() {
  FreeSceneElementPictures();
  FreePersons();
  FreeAnimas();
  FreeSceneSounds();
  FreeFaces();
  scene_reset::Fresh(SceneElements);
  scene_reset::Fresh(SceneView);
  scene_reset::Fresh(ScenePerspective);
  scene_reset::Fresh(SceneLights);
  SubtitleColours = {0x0001, 0xFFE0, 0x0001, 0xF7F8, 0x0001, 0xF7F8};
  scene_reset::Fresh(WalkTriangles);
  scene_reset::Fresh(WalkDepth);
  scene_reset::Fresh(Persons);
  scene_reset::Fresh(Faces);
  scene_reset::Fresh(DialogLines);
  scene_reset::Fresh(AnswerGroups);
  scene_reset::Fresh(ElementList);
  scene_reset::Fresh(SceneAreas);
  scene_reset::Fresh(Animas);
  scene_reset::Fresh(SceneSamples);
  scene_reset::Fresh(Insertions);
  scene_reset::Fresh(Films);
  scene_reset::Fresh(HeroState);
  scene_reset::Fresh(PointerSprite);
  BusyPointerVisible = 0;
  SaveJustLoaded = false;
  scene_reset::Fresh(ScreenObjectList);
}
