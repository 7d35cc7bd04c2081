/*
 * Joins the product name and three version numbers into the program caption; the form without
 * arguments passes in this build's own version.
 */
#include "core/Caption.h"

#include "core/NumberText.h"
#include "core/Version.h"

namespace lumark {

std::string ProgramCaption(int major, int minor, int revision) {
  return std::string(kProductName) + " " + NumStr(static_cast<double>(major)) + "." + std::to_string(minor) +
         "." + std::to_string(revision);
}

std::string ProgramCaption() {
  return ProgramCaption(kVersionMajor, kVersionMinor, kVersionRevision);
}

}  // namespace lumark
