/*
 * Builds the window's controls from the control table and guards access to image pixels. The
 * constructor copies each table row into a Control, then builds a two-level index: firstSlot_
 * gives a name's range of slots, and each slot holds a position in controls_. Lookups by name and
 * index go through both without a search.
 */
#include "core/WindowModel.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace lumark {

void Bitmap::Reset(int newWidth, int newHeight, uint32_t colour) {
  width = std::max(newWidth, 0);
  height = std::max(newHeight, 0);
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour);
}

void Bitmap::Set(int x, int y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
      colour;
}

// A pixel outside the image reads as 0, the same as black.
uint32_t Bitmap::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

namespace {

Control FromRow(const ControlRow& row) {
  Control c;
  c.name = row.name;
  c.index = row.index;
  c.kind = row.kind;
  c.parent = row.parent;
  if (row.kind == ControlKind::TextBox) {
    c.text = row.caption;
  } else {
    c.caption = row.caption;
  }
  c.picture = row.picture;
  c.visible = row.visible;
  c.enabled = row.enabled;
  c.monospace = row.monospace;
  c.items.assign(row.items.begin(), row.items.end());
  c.left = row.left / kTwipsPerPixel;
  c.top = row.top / kTwipsPerPixel;
  c.width = row.width / kTwipsPerPixel;
  c.height = row.height / kTwipsPerPixel;
  return c;
}

}  // namespace

WindowModel::WindowModel() {
  const auto table = ControlTable();
  controls_.reserve(table.size());
  std::array<int, kControlNameCount> indexCount{};
  for (const ControlRow& row : table) {
    controls_.push_back(FromRow(row));
    auto& count = indexCount[static_cast<std::size_t>(row.name)];
    // Highest index plus one, not the number of rows: indices 0 and 2 reserve three slots, and the
    // gap stays -1.
    count = std::max(count, row.index + 1);
  }
  // Running sum: counts 2, 0, 3 give starts 0, 2, 2, 5, so a name without controls gets an empty
  // range.
  for (int n = 0; n < kControlNameCount; ++n) {
    firstSlot_[static_cast<std::size_t>(n) + 1] =
        firstSlot_[static_cast<std::size_t>(n)] + indexCount[static_cast<std::size_t>(n)];
  }
  slots_.assign(static_cast<std::size_t>(firstSlot_.back()), -1);
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const Control& c = controls_[i];
    // Of two rows with the same name and index, the later is found.
    slots_[static_cast<std::size_t>(firstSlot_[static_cast<std::size_t>(c.name)] + c.index)] =
        static_cast<int>(i);
  }
}

bool WindowModel::Has(ControlName name, int index) const {
  return SlotOf(name, index) >= 0;
}

void WindowModel::ThrowNoControl(ControlName name, int index) {
  throw std::out_of_range("no control " + std::to_string(static_cast<int>(name)) + "(" +
                          std::to_string(index) + ")");
}

}  // namespace lumark
