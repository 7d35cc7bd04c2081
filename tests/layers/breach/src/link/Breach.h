#pragma once

// A wire file that reaches the job: the wire layer's check must refuse it.
#include "job/DotStrike.h"
#include "link/UsbDriver.h"
