// A save is loaded only when the scene it names is in the game's folder: tests that load a
// save put that scene's archive beside it (a stand-in file; the load only looks for it).
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

inline void PutSceneArchive(const std::string& scene) {
  std::filesystem::create_directories("ACTION");
  const std::string stem = scene.substr(0, scene.find('.'));
  std::ofstream("ACTION/" + stem + ".PHK", std::ios::binary).write("PAK\0", 4);
}
