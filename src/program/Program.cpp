/*
 * Binds the two outside references; Program.h sets up the other members.
 */
#include "program/Program.h"

namespace lumark {

Program::Program(Platform& platform_, UsbDriver& usb_) : platform(platform_), usb(usb_) {}

}  // namespace lumark
