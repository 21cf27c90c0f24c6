// SKELETON: replaced by the persons, faces and dialogue readers.
#include "scene/people.h"

PersonTable Persons;
FaceTable Faces;
DialogLineTable DialogLines;
AnswerGroupTable AnswerGroups;
ElementListData ElementList;

void LoadPersons(const char*) {}
void ClearPersons() {}
void FreePersons() {}
void LoadFaces(const char*) {}
void FreeFaces() {}
void LoadDialogLines(const char*) {}
void LoadElementList() {}
void GetElementName(const char*, char* out, size_t) { out[0] = 0; }
