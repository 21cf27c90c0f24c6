// The pause menu and the quit question of a game.
#pragma once

// Runs the pause menu until the player resumes, starts a new game (MenuAnswers.newGame) or
// loads a save (MenuAnswers.load).
void PauseMenu();
// Asks whether to quit: on the first yes in a game run it sets quit asked and quit
// confirmed now and returns; a later yes ends the program.
void QuitGame();
