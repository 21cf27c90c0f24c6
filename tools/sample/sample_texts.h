// The files of sample/, embedded by the build (tools/sample/embed_texts.cmake).
#pragma once
#include <cstddef>

namespace sample {

struct EmbeddedText {
  const char* name;  // the file's name in sample/
  const char* text;
  size_t size;
};
extern const EmbeddedText kEmbeddedTexts[];
extern const size_t kEmbeddedTextCount;

}  // namespace sample
