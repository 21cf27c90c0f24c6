// The frame steps of the hero, the persons, the animations and the films in scenes, and
// the scene-start state they keep.
#pragma once

// The hero's object, its two shadows and each person's object and shadow.
void CreateHeroAndPersonObjects();
// Positions, walk targets, countdowns, triggers and shadows of the persons; the animas'
// frames, countdowns and triggers.
void ResetPersonsForScene();
void ResetAnimasForScene();
void StepHeroAndPersons();
void StepAnimasAndFilms();
