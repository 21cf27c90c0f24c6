// One line per service that a later step builds; each goes when its service lands. Every
// service has landed: none is left here.
#include "shell/placeholders.h"
