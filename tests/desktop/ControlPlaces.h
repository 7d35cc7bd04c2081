#pragma once

// Where the desktop tests click: the window's controls in pixels of the main window at scale 1
// (the control table's twips divided by 15), with the panels as the column shows them.
namespace lumark::desktop::places {

struct Place {
  int x, y;
};

inline constexpr Place kOpen{136, 20};
inline constexpr Place kMachinePanel{92, 172};
inline constexpr Place kFirstMachine{92, 32};
inline constexpr Place kSelect{92, 244};
inline constexpr Place kRestorePanel{92, 196};
inline constexpr Place kTestPanel{92, 244};
inline constexpr Place kLinkTest{92, 220};
inline constexpr Place kStartPointTopLeft{136, 112};
inline constexpr Place kStart{136, 308};
inline constexpr Place kContinue{136, 308};
inline constexpr Place kPause{136, 340};
inline constexpr Place kCancel{140, 368};
inline constexpr Place kSketch{210, 26};

}  // namespace lumark::desktop::places
