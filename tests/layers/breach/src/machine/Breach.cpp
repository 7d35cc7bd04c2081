// A family file that reaches for the program object: the families' check must refuse it.
#include "machine/Carriage.h"
#include "program/Program.h"
