/*
 * Builds the window's control table on first use and hands out a view of it. One function per area
 * appends its rows through a shared TableBuilder, and BuildTable fixes the order of the areas.
 * That order matters twice: a later row lies over an earlier sibling, and fixed texts get their
 * index from it. Rows inside a panel name the panel's frame as parent, so their places count from
 * the frame's corner.
 */
#include <vector>

#include "core/Controls.h"

namespace lumark {

namespace {

using K = ControlKind;
using N = ControlName;

// Collects the rows in the order of the calls. One builder serves the whole table, so the label
// count runs on from panel to panel.
class TableBuilder {
 public:
  // The reference points into the vector and may dangle after the next Add, when the vector grows.
  // Callers therefore set a row's extra fields (visible, enabled, picture, items) in the same
  // statement.
  ControlRow& Add(N name, int16_t index, K kind, const char* caption, int left, int top, int width,
                  int height, N parent = N::None, const char* hint = "") {
    rows_.push_back(ControlRow{name, index, kind, caption, left, top, width, height, parent, hint});
    return rows_.back();
  }
  // A fixed text; labels are numbered in the order they are added.
  ControlRow& Text(const char* caption, int left, int top, int width, int height, N parent) {
    // The crop panel's eight texts take indices 0 to 7, so the settings panel's first text is
    // number 8. A text inserted anywhere shifts the index of those after it.
    return Add(N::Label, labelCount_++, K::Label, caption, left, top, width, height, parent);
  }
  // Moves the rows out, so this is the builder's last call.
  std::vector<ControlRow> Take() { return std::move(rows_); }

 private:
  std::vector<ControlRow> rows_;
  int16_t labelCount_ = 0;
};

// Each panel covers the main column and is closed by its own button at the same place.
constexpr int kPanelWidth = 2775;
// In twips, 361 pixels. The closing button ends at 4920 + 375 = 5295, inside the frame. The
// progress bar and "Отмена" start at 5400 and the status text at 5760, so they stay in view below
// an open panel.
constexpr int kPanelHeight = 5415;

// The machine's two resolutions in dots per inch, as the settings list offers them.
constexpr const char* kResolutions[] = {"120", "125"};

// These rows have no parent but the window. A button that opens a panel has index 1, and the
// button of the same name inside that panel, which closes it, has index 0.
void AddMainColumn(TableBuilder& t) {
  t.Add(N::PasteBuffer, 0, K::Button, "Вставить", 120, 120, 1215, 375, N::None,
        "Вставить изображение из буфера обмена");
  t.Add(N::OpenFile, 0, K::Button, "Открыть", 1440, 120, 1215, 375, N::None, "Открыть изображение из файла");
  t.Add(N::Crop, 1, K::Button, "Обрезка", 120, 600, 1215, 375);
  t.Add(N::invers, 0, K::Button, "Инверсия", 1440, 600, 1215, 375, N::None, "Инверсия цветов изображения");
  t.Add(N::Rotate, 0, K::Button, "<", 120, 1080, 375, 375, N::None,
        "Поворот изображения 90° против часовой стрелки");
  t.Add(N::Rotate, 1, K::Button, "v ", 480, 1080, 495, 375, N::None, "Поворот изображения 180°");
  t.Add(N::Rotate, 2, K::Button, ">", 960, 1080, 375, 375, N::None,
        "Поворот изображения 90° по часовой стрелки");
  t.Add(N::PhLog, 0, K::Toggle, "Позиция", 1440, 1080, 1215, 375);
  const int columns[] = {1920, 2160, 2400};
  const int rows[] = {1560, 1800, 2040};
  // The index runs along the rows: 5 gives column 5 % 3 = 2 and row 5 / 3 = 1, so place 2400,
  // 1800, the middle of the right edge. The step of 240 against a size of 255 makes neighbours
  // overlap by one pixel.
  for (int16_t i = 0; i < 9; ++i) {
    t.Add(N::Pos, i, K::Button, "", columns[i % 3], rows[i / 3], 255, 255, N::None,
          "Установка стартовой точки с любого края или центра изображения");
  }
  t.Add(N::Connect, 1, K::Button, "Выбор станка >>>", 120, 2400, 2535, 375);
  t.Add(N::VisSovm, 1, K::Button, "Востановление >>>", 120, 2760, 2535, 375, N::None,
        "Открывает раздел программы \"Востановление\"");
  t.Add(N::DSvis, 1, K::Button, "Настройки >>>", 120, 3120, 2535, 375, N::None,
        "Открывает раздел программы \"Настройки\"");
  t.Add(N::VtestEn, 1, K::Button, "Тесты >>>", 120, 3480, 2535, 375, N::None,
        "Открывает раздел программы \"Тесты\"");
  t.Add(N::Sp, 0, K::Option, "Принтер", 120, 4080, 1095, 255, N::None, "Качественный режим для портретов");
  t.Add(N::Sp, 1, K::Option, "Плоттер", 1440, 4080, 1095, 255, N::None, "Быстрый режим для надписей");
  t.Add(N::Command6, 0, K::Button, "Обход перим.", 120, 4440, 1215, 375, N::None,
        "Каретка проходит по периметру изображения ");
  t.Add(N::Engrave, 0, K::Button, "Старт", 1440, 4440, 1215, 375, N::None, "Запуск гравировки");
  t.Add(N::Command6, 1, K::Button, "Обход контур.", 120, 4920, 1215, 375, N::None,
        "Каретка проходит по контуру изображения ");
  t.Add(N::Pause, 0, K::Toggle, "Пауза", 1440, 4920, 1215, 375, N::None,
        "Приостановка гравировки во время работы");
  t.Add(N::PROC, 0, K::PictureBox, "", 120, 5400, 1335, 255);
  // The one row of the table that starts disabled.
  t.Add(N::Can, 0, K::Button, "Отмена", 1560, 5400, 1095, 255).enabled = false;
  t.Add(N::Stt, 0, K::Label, "", 120, 5760, 2565, 2175).monospace = true;
}

// The sketch frame, the sketch inside it and the scroll bars are placed in pixels by start-up and by
// the layout; the table gives only their scroll-bar thickness (17 pixels).
void AddSketchArea(TableBuilder& t) {
  t.Add(N::Pic, 0, K::PictureBox, "", 0, 0, 0, 0);
  t.Add(N::Lp, 0, K::PictureBox, "", 0, 0, 0, 0, N::Pic);
  t.Add(N::VS, 0, K::ScrollBarV, "", 0, 0, 255, 0);
  t.Add(N::HS, 0, K::ScrollBarH, "", 0, 0, 0, 255);
}

// The four margins come in two pairs, top and bottom, then left and right, with a wider gap
// between the pairs. Each pair has its "center" button to the right of it.
void AddCropPanel(TableBuilder& t) {
  const N p = N::CrpoPan;
  // The frame goes in before the rows that name it as parent, because the table is in creation
  // order. It starts hidden, as the other panels do.
  t.Add(p, 0, K::Frame, "Обрезка изображения", 0, 0, kPanelWidth, kPanelHeight).visible = false;
  const char* sides[] = {"Верх", "Низ", "Лево", "Право"};
  const int tops[] = {480, 960, 1680, 2160};
  for (int16_t i = 0; i < 4; ++i) {
    // Both texts of a line are placed from the top of its box, so a change in tops moves the whole
    // line.
    t.Text(sides[i], 120, tops[i] + 30, 855, 255, p);
    t.Add(N::CrText, i, K::TextBox, "", 1080, tops[i], 735, 285, p).caption = "0";
    t.Text("мм", 1875, tops[i] + 30, 300, 255, p);
  }
  t.Add(N::center, 0, K::Button, "", 2220, 600, 435, 495, p).picture = "⇕";
  t.Add(N::center, 1, K::Button, "", 2220, 1800, 435, 495, p).picture = "⇔";
  t.Add(N::CropComm, 0, K::Button, "Обрезать", 120, 2880, 2535, 375, p);
  t.Add(N::Crop, 0, K::Button, "<<< Убрать", 120, 4920, 2535, 375, p);
}

void AddMachinePanel(TableBuilder& t) {
  const N p = N::ConMenu;
  t.Add(p, 0, K::Frame, "Выбор станка", 0, 0, kPanelWidth, kPanelHeight).visible = false;
  // The recovery text stands where the list stood; the list, added later, covers it.
  t.Add(N::Recontext, 0, K::Label, "", 120, 360, 2535, 2055, p);
  // Has the same rectangle as the row above. With the two rows swapped, the recovery text would
  // lie over the list.
  t.Add(N::StanList, 0, K::ListBox, "", 120, 360, 2535, 2055, p);
  t.Add(N::RefList, 0, K::Button, "Обновить список", 120, 2520, 2535, 375, p);
  t.Add(N::SelUdar, 0, K::Button, "Отклик \"Удар\"", 120, 3000, 1215, 375, p);
  t.Add(N::SelUdar, 1, K::Button, "Отклик \"Звук\"", 1440, 3000, 1215, 375, p);
  t.Add(N::SellB, 0, K::Button, "Выбрать", 120, 3480, 2535, 375, p);
  t.Add(N::Connect, 0, K::Button, "<<< Убрать", 120, 4920, 2535, 375, p);
}

// The text boxes here get no starting text, unlike the crop margins ("0") and the test sizes
// ("100").
void AddSettingsPanel(TableBuilder& t) {
  const N p = N::VisDset;
  t.Add(p, 0, K::Frame, "Настройки", 0, 0, kPanelWidth, kPanelHeight).visible = false;
  t.Text("1. Настройка временных интервалов удара:", 120, 360, 2535, 435, p);
  t.Text("Удар бойка", 120, 870, 1275, 255, p);
  t.Add(N::WYZ, 0, K::TextBox, "", 1440, 840, 735, 285, p);
  t.Text("мс", 2220, 870, 375, 255, p);
  t.Text("Возврат бойка", 120, 1230, 1275, 255, p);
  t.Add(N::WWZ, 0, K::TextBox, "", 1440, 1200, 735, 285, p);
  t.Text("мс", 2220, 1230, 375, 255, p);
  t.Text("2. Настройка временного интервала шага двигателей в режимах:", 120, 1680, 2535, 555, p);
  t.Text("X", 1440, 2280, 255, 255, p);
  t.Text("Y", 1920, 2280, 255, 255, p);
  const char* modes[] = {"Обход", "Гравировка", "Востанов."};
  // X takes the even index and Y the odd one: row 1, "Гравировка", stands at 2520 + 360 = 2880 and
  // has boxes 2 and 3. The order of modes thus decides which index each name stands beside.
  for (int16_t row = 0; row < 3; ++row) {
    const int top = 2520 + 360 * row;
    t.Text(modes[row], 120, top + 30, 1035, 255, p);
    t.Add(N::WWD, static_cast<int16_t>(2 * row), K::TextBox, "", 1200, top, 495, 285, p);
    t.Add(N::WWD, static_cast<int16_t>(2 * row + 1), K::TextBox, "", 1680, top, 495, 285, p);
    t.Text("мс", 2220, top + 30, 375, 255, p);
  }
  t.Text("Разрешение", 120, 3990, 1035, 255, p);
  // The row keeps only a span, so the array must outlive the table. kResolutions does, being at
  // namespace scope; an array local to this function would leave the span dangling.
  t.Add(N::DP, 0, K::ComboBox, "", 1200, 3960, 855, 315, p).items = kResolutions;
  t.Text("dpi", 2100, 3990, 375, 255, p);
  t.Add(N::Appy, 0, K::Button, "Применить", 120, 4440, 2535, 375, p, "Применит настройки сейчас");
  t.Add(N::DSvis, 0, K::Button, "<<< Убрать", 120, 4920, 2535, 375, p);
}

void AddRestorePanel(TableBuilder& t) {
  const N p = N::Sovmest;
  t.Add(p, 0, K::Frame, "Востановление", 0, 0, kPanelWidth, kPanelHeight).visible = false;
  t.Text("Файлы автосохранения:", 120, 240, 2535, 255, p);
  t.Add(N::File2, 0, K::FileList, "", 120, 480, 2535, 870, p);
  t.Add(N::DeleteMem, 0, K::Button, "Удалить", 1440, 1440, 1215, 255, p);
  t.Text("Шаг курсора и каретки", 120, 1800, 2535, 255, p);
  // Two pairs of buttons, left and right, then up and down. Within a pair the 615 wide buttons
  // overlap by one pixel (120 + 615 = 735 against 720); between the pairs 105 twips stay free.
  const int columns[] = {120, 720, 1440, 2040};
  const char* steps[] = {"←", "→", "↑", "↓"};
  const char* offsets[] = {"◁", "▷", "△", "▽"};
  for (int16_t i = 0; i < 4; ++i) {
    t.Add(N::Mov, i, K::Button, "", columns[i], 2040, 615, 615, p).picture = steps[i];
  }
  t.Text("Смещение  каретки", 120, 2760, 2535, 255, p);
  // The second line continues the same control array: index 4 + i stands under index i and points
  // the same way, so 6 (△) is below 2 (↑).
  for (int16_t i = 0; i < 4; ++i) {
    t.Add(N::Mov, static_cast<int16_t>(4 + i), K::Button, "", columns[i], 3000, 615, 615, p).picture =
        offsets[i];
  }
  t.Add(N::Smtext, 0, K::Label, "Смещения:", 120, 3720, 2535, 255, p);
  t.Add(N::Mov, 8, K::Button, "Удар", 120, 4080, 1215, 375, p);
  t.Add(N::Mov, 9, K::Button, "Отключить", 1440, 4080, 1215, 375, p);
  // This button and the next are second copies, index 1, of main column controls that the open
  // panel covers.
  t.Add(N::Pause, 1, K::Toggle, "Пауза", 120, 4440, 1215, 375, p, "Приостановка гравировки во время работы");
  t.Add(N::Engrave, 1, K::Button, "Продолжить", 1440, 4440, 1215, 375, p,
        "Запуск продолжения гравировки, Только после совмещения!");
  t.Add(N::VisSovm, 0, K::Button, "<<< Убрать", 120, 4920, 2535, 375, p);
}

// The motor buttons stand in two lines, indices 0 and 1 above 2 and 3, each line with its own
// TestRad box.
void AddTestPanel(TableBuilder& t) {
  const N p = N::VisTest;
  t.Add(p, 0, K::Frame, "Тесты", 0, 0, kPanelWidth, kPanelHeight).visible = false;
  t.Text("1. Сверка генераторов", 120, 240, 2535, 255, p);
  t.Add(N::GenTest, 0, K::Button, "Старт", 120, 480, 2535, 375, p,
        "Проверка тактового генератора станка. Этот тест не точный. Нормальный результат приблежен к 100%");
  t.Text("2. Проверка двигателей X и Y", 120, 960, 2535, 255, p);
  const char* stageHint = "Переключает каскады двигателя для их проверки";
  t.Add(N::TestMotors, 0, K::Button, "<", 120, 1200, 375, 375, p, stageHint);
  t.Add(N::TestMotors, 1, K::Button, ">", 480, 1200, 375, 375, p, stageHint);
  t.Add(N::TestRad, 0, K::TextBox, "", 960, 1245, 615, 285, p).caption = "100";
  t.Add(N::TestMotors, 2, K::Button, "<", 120, 1680, 375, 375, p, stageHint);
  t.Add(N::TestMotors, 3, K::Button, ">", 480, 1680, 375, 375, p, stageHint);
  t.Add(N::TestRad, 1, K::TextBox, "", 960, 1725, 615, 285, p).caption = "100";
  // Spans both motor lines: 1200 + 855 = 2055, where the lower line ends (1680 + 375).
  t.Add(N::TestMotors, 4, K::Button, "С", 1680, 1200, 975, 855, p);
  t.Text("3. Проверка Иглы", 120, 2160, 2535, 255, p);
  // The index is the state in the caption, 1 for on and 0 for off, so the indices run backwards
  // from left to right.
  t.Add(N::TestTrans, 1, K::Button, "Вкл", 120, 2400, 615, 375, p, "Отключает напряжение от катушки");
  t.Add(N::TestTrans, 0, K::Button, "Откл", 780, 2400, 615, 375, p, "Включает напряжение на катушку");
  t.Add(N::Ydar, 0, K::Button, "Удар", 1440, 2400, 615, 375, p,
        "Производит один (удар) бойком в соответствии с настройками");
  t.Add(N::generator, 0, K::Button, "Ген", 2100, 2400, 555, 375, p);
  t.Text("4. Проверка канала связи", 120, 2880, 2535, 255, p);
  t.Add(N::Chanel, 0, K::Button, "Канал связи", 120, 3120, 2535, 375, p,
        "Данный тест проводит проверку канала связи между ПК и станком. Выводит процентное соотношение "
        "сбоев с нормальной передачей.");
  t.Add(N::CanStatus, 0, K::Label, "", 120, 3600, 2535, 975, p);
  // Service buttons that nothing in the program shows.
  const char* service[] = {"FT_CyclePort", "close open", "reonnect"};
  // They fill the strip between the outcome text, which ends at 4575, and the closing button at
  // 4920.
  for (int16_t i = 0; i < 3; ++i) {
    t.Add(N::rrr, i, K::Button, service[i], 120 + 840 * i, 4620, 795, 255, p).visible = false;
  }
  t.Add(N::VtestEn, 0, K::Button, "<<< Убрать", 120, 4920, 2535, 375, p);
}

// The main column must come before the panels: they share its place and parent, and an open panel
// has to lie over it. Reordering the panels with texts would also renumber the labels.
std::vector<ControlRow> BuildTable() {
  TableBuilder t;
  AddMainColumn(t);
  AddSketchArea(t);
  AddCropPanel(t);
  AddMachinePanel(t);
  AddSettingsPanel(t);
  AddRestorePanel(t);
  AddTestPanel(t);
  return t.Take();
}

}  // namespace

// The table is built once, at the first call, and lives until the program ends, so the span and
// the rows in it stay valid for callers.
std::span<const ControlRow> ControlTable() {
  static const std::vector<ControlRow> table = BuildTable();
  return table;
}

}  // namespace lumark
