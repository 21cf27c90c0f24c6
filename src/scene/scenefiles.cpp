// SKELETON: replaced by the areas, animations, sounds, insertions and films readers.
#include "scene/scenefiles.h"

SceneAreaTable SceneAreas;
const std::array<std::array<char, kExitNameSize>, kExitNameSlots> ExitAreaNames = {
    {{"LEWO"}, {"PRAWO"}, {"DOL"}, {"TO_IN"}, {"UP"}, {"TO_OUT"}, {}, {}, {}, {}}};
AnimaTable Animas;
SceneSampleTable SceneSamples;
InsertionTable Insertions;
FilmTable Films;

void LoadAreas(const char*) {}
bool IsExitAreaName(const char*) { return false; }
void LoadAnimas(const char*) {}
void ClearAnimas() {}
void FreeAnimas() {}
void LoadSceneSounds(const char*) {}
void ClearSceneSounds() {}
void FreeSceneSounds() {}
void LoadInsertions(const char*) {}
void LoadGlobalInsertion(const char*) {}
void LoadSceneFilms(const char*) {}
void LoadFilm(const char*) {}
