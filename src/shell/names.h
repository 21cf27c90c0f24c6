// Name and string helpers shared by the loaders and the game code.
#pragma once
#include <cstddef>
#include <cstdint>

extern char NumberedName[256];  // MakeNumberedName's result; the game run also builds archive names here
extern char NumberBuffer[20];   // shared with the scene readers as their word buffer

// The one bounded copy: copies at most size-1 bytes and always terminates (size > 0).
// Returns false when the text had to be cut.
bool CopyText(char* dest, size_t size, const char* src);
template <size_t N>
bool CopyText(char (&dest)[N], const char* src) { return CopyText(dest, N, src); }
// Appends with the same bound.
bool AppendText(char* dest, size_t size, const char* src);
template <size_t N>
bool AppendText(char (&dest)[N], const char* src) { return AppendText(dest, N, src); }

char* MakeNumberedName(const char* prefix, int16_t number, const char* suffix, int8_t width);
void StrUpper(char* text);
void ReplaceExtension(char* name, size_t size, const char* extension);
void ReplaceCharBySpace(char* text, char c);
void GetBetween(char* dest, size_t size, const char* src, char open, char close);
void StripEnds(char* text);
uint16_t BlendRGB565(uint16_t a, uint16_t b, float t);
