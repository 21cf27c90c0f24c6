// The frame steps of the hero, the persons, the animations and the films in scenes, and
// the scene-start state they keep.
#pragma once
#include <cstdint>

// The hero's object, its main shadow and each person's object and shadow.
void CreateHeroAndPersonObjects();
// Positions, walk targets, countdowns, triggers and shadows of the persons; the animas'
// frames, countdowns and triggers.
void ResetPersonsForScene();
void ResetAnimasForScene();
// The hero's turn, walk and insertion steps and his standing shadows, then every person's
// walk and insertion steps and standing shadow, each when its countdown has run out.
void StepHeroAndPersons();
void StepAnimasAndFilms();

// What the insertion lines share with the walk:
// Re-sorts a moved figure's object against the objects the last composition found covering
// it: the hero (person -1) or person i, by its y against other figures and by the floor
// outlines of the elements.
void ResortFigure(int16_t person);
// Draws one packed person frame: lit at the person's place, then either its scalable 8-bit
// object moved, or, for a software-scaled person, shrunk into its frame buffer and its
// fixed-size object moved; at scale s held within 0.01 .. 1.0, with the anchor (ax, ay) of
// the facing. False when nothing was drawn. With a file name, a frame the buffers cannot
// hold is a fatal data error naming it; without one it is left undrawn.
bool DrawPersonFrame(int16_t person, const uint8_t* frame, uint32_t size, int16_t ax,
                     int16_t ay, float s, int16_t facing, const char* fileName);
// The light on a figure at (x, y) drawn at scale s: the nearest light's, else the ambient.
float FigureBrightness(float x, float y, float s);
