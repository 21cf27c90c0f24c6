// The scene's tear-down, the film between scenes and the change to the next scene.
#pragma once

void TearDownScene();
void PlayFilmBetweenScenes();
void ChangeScene();
