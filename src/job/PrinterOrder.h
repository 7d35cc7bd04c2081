#pragma once

#include "job/DotOrder.h"

namespace lumark {

// "Принтер": the rows in a serpentine, left to right on the first row and each further row that
// holds work the other way than the last. Rows without work are passed over without a move; each
// turn starts again at (0, 0), passing over the dots struck already. After a reopening of the link
// the scan goes back five rows, keeping its column and direction.
class PrinterOrder final : public DotOrder {
 public:
  NextDot Next(const DotMap& map, SearchHost& host) override;

 private:
  // One dot on: along the row, or into the next row at its end.
  void Advance(const DotMap& map);
  NextDot EndOfTurn(const DotMap& map, SearchHost& host);

  bool inTurn_ = false;
  int32_t x_ = 0;
  int32_t y_ = 0;
  int32_t direction_ = 1;
  // Set on entering a row: the row is looked over for work before the scan walks it.
  bool rowSearch_ = false;
};

}  // namespace lumark
