#pragma once

#include <cstdint>
#include <span>

namespace lumark {

// Every control of the main window, by the name its handlers carry. A control array shares one name
// and is told apart by its index.
enum class ControlName : uint8_t {
  None,  // the main window itself, as the parent of the main column
  // Main column.
  PasteBuffer,
  OpenFile,
  Crop,
  invers,
  Rotate,
  PhLog,
  Pos,
  Connect,
  VisSovm,
  DSvis,
  VtestEn,
  Sp,
  Command6,
  Engrave,
  Pause,
  PROC,
  Can,
  Stt,
  // Sketch area.
  Pic,
  Lp,
  VS,
  HS,
  // Panels.
  CrpoPan,
  ConMenu,
  VisDset,
  Sovmest,
  VisTest,
  // Crop panel.
  CrText,
  center,
  CropComm,
  // Machine panel.
  StanList,
  Recontext,
  RefList,
  SelUdar,
  SellB,
  // Settings panel.
  WYZ,
  WWZ,
  WWD,
  DP,
  Appy,
  // Restore panel.
  File2,
  DeleteMem,
  Mov,
  Smtext,
  // Test panel.
  GenTest,
  TestMotors,
  TestRad,
  TestTrans,
  Ydar,
  generator,
  Chanel,
  CanStatus,
  rrr,
  // Fixed texts, numbered in table order.
  Label,
  Count_
};

inline constexpr int kControlNameCount = static_cast<int>(ControlName::Count_);

enum class ControlKind : uint8_t {
  Button,
  Toggle,  // a check box drawn as a button that stays down
  Option,  // one of an option pair
  TextBox,
  ComboBox,  // a drop-down list
  ListBox,
  FileList,  // a list of the files of a folder that match a pattern
  Label,
  Frame,  // a panel that holds other controls
  PictureBox,
  ScrollBarV,
  ScrollBarH,
};

// One row of the window's control table. Places and sizes are in twips (15 twips to the pixel),
// relative to the parent.
struct ControlRow {
  ControlName name;
  int16_t index;
  ControlKind kind;
  const char* caption;
  int left, top, width, height;
  ControlName parent;
  const char* hint;          // given by start-up
  const char* picture = "";  // the glyph a picture button shows
  bool visible = true;
  bool enabled = true;
  bool monospace = false;  // fixed-pitch font (the status label)
  // The fixed items of a drop-down list.
  std::span<const char* const> items = {};
};

// The whole window, in creation order (a later control lies over an earlier sibling).
std::span<const ControlRow> ControlTable();

inline constexpr int kTwipsPerPixel = 15;

}  // namespace lumark
