#pragma once

#include <cstdint>
#include <span>

namespace lumark {

// Every control of the main window, by the name its handlers carry. A control array shares one name
// and is told apart by its index.
enum class ControlName : uint8_t {
  None,  // the main window itself, as the parent of the main column
  // Main column.
  PasteBuffer,  // "Вставить": a picture from the clipboard
  OpenFile,     // "Открыть": a picture file
  Crop,         // "Обрезка" shows the crop panel (1), "<<< Убрать" hides it (0)
  invers,       // "Инверсия": every tone inverted
  Rotate,       // a quarter turn counter-clockwise (0), a half turn (1), a quarter turn clockwise (2)
  PhLog,        // "Позиция": pointing on the sketch places the cursor
  Pos,          // the nine places a start point can be set: the corners, the edges' middles, the centre
  Connect,      // "Выбор станка >>>" shows the machine panel (1), "<<< Убрать" hides it (0)
  VisSovm,      // "Востановление >>>": the restore panel
  DSvis,        // "Настройки >>>": the settings panel
  VtestEn,      // "Тесты >>>": the test panel
  Sp,           // the dot order: "Принтер" (0), "Плоттер" (1)
  Command6,     // "Обход перим." (0), "Обход контур." (1): the walks round the picture
  Engrave,      // "Старт" (0), "Продолжить" (1)
  Pause,        // "Пауза", on the main column (0) and the restore panel (1)
  PROC,         // the progress bar
  Can,          // "Отмена": cancels the job or the long operation
  Stt,          // the status line
  // Sketch area.
  Pic,  // the sketch of the dot map
  Lp,   // the frame around the sketch
  VS,   // the sketch's vertical scroll bar
  HS,   // the sketch's horizontal scroll bar
  // Panels.
  CrpoPan,  // crop
  ConMenu,  // machine selection
  VisDset,  // settings
  Sovmest,  // restore (the carriage aligned for a resume)
  VisTest,  // tests
  // Crop panel.
  CrText,    // the four margins to cut, in millimetres
  center,    // ⇕ (0), ⇔ (1): the two opposite margins made equal, their mean
  CropComm,  // "Обрезать"
  // Machine panel.
  StanList,   // the list of attached machines
  Recontext,  // the text of a link recovery
  RefList,    // "Обновить список"
  SelUdar,  // "Отклик \"Удар\"" (0), "Отклик \"Звук\"" (1): the selected machine answers
  SellB,    // "Выбрать": select, disconnect, or cancel a recovery
  // Settings panel.
  WYZ,   // the strike time
  WWZ,   // the return time
  WWD,   // the motors' step intervals, X and Y, by mode
  DP,    // the resolution
  Appy,  // "Применить": saves and applies the settings
  // Restore panel.
  File2,      // the list of autosave files
  DeleteMem,  // "Удалить": the selected autosave file
  Mov,        // cursor steps (0..7), "Удар" (8), "Отключить" (9)
  Smtext,     // "Смещения:" the offsets last sent
  // Test panel.
  GenTest,     // "Старт": the clock check
  TestMotors,  // motor stages back and on (0..3), the rectangle run "С" (4)
  TestRad,     // the rectangle's width and height, in steps
  TestTrans,   // the needle coil: "Откл" (0), "Вкл" (1)
  Ydar,        // "Удар": one needle strike
  generator,   // "Ген": a run of strikes
  Chanel,      // "Канал связи": the link speed check
  CanStatus,   // the outcome of a check
  rrr,         // service buttons that nothing shows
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
