// SKELETON: replaced by the scene loader's implementation.
#include "scene/scene.h"

SceneElementTable SceneElements;
FilmElementTable FilmElements;
SceneViewData SceneView;
ScenePerspectiveData ScenePerspective;
SceneLightTable SceneLights;
std::array<uint16_t, 6> SubtitleColours = {0x0001, 0xFFE0, 0x0001, 0xF7F8, 0x0001, 0xF7F8};

bool GrowElementPicture(int16_t, uint32_t) { return false; }
void LoadScene(char*) {}
void ParseSceneDescription(const char*) {}
void CreateSceneObjects() {}
void DestroySceneObjects() {}
void FreeSceneElementPictures() {}
void ClearSceneElements() {}
bool SeekToken(char*) { return false; }
