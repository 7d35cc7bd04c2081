#pragma once

#include <string>

namespace lumark {

// The program caption: product name, one blank, the major version by the number-text rule (so with
// its own leading blank), ".", the minor and ".", the revision. For 4.3.0: "Лумарк  4.3.0".
std::string ProgramCaption(int major, int minor, int revision);

// The caption of this build, from the project version.
std::string ProgramCaption();

// What the window's caption carries while an engraving job runs.
inline constexpr char kEngravingCaptionSuffix[] = " (Гравировка)";
// What it carries instead while the job waits out a pause.
inline constexpr char kPauseCaptionSuffix[] = " (Пауза)";

}  // namespace lumark
