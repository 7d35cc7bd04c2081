#include "sim/VirtualClock.h"
