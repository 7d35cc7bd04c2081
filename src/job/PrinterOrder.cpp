#include "job/PrinterOrder.h"

#include <algorithm>

namespace lumark {

namespace {

// After a reopening of the link the scan goes back this many rows.
constexpr int32_t kRowsBackAfterRecovery = 5;

}  // namespace

NextDot PrinterOrder::Next(const DotMap& map, SearchHost& host) {
  if (inTurn_) {
    Advance(map);  // past the dot named last, now struck
  } else {
    inTurn_ = true;
    x_ = 0;
    y_ = 0;
    direction_ = 1;
    rowSearch_ = false;
  }
  for (;;) {
    if (y_ >= map.H() || host.Cancelled() || !host.StillSelected()) return EndOfTurn(map, host);
    if (host.TakeLinkReopened()) {
      host.TakeBackLostStrikes();
      y_ = std::max(y_ - kRowsBackAfterRecovery, 0);
    }
    host.KeepAlive();
    if (map.IsPending(x_, y_)) return {NextDot::Kind::Strike, {x_, y_}};
    Advance(map);
  }
}

void PrinterOrder::Advance(const DotMap& map) {
  if (rowSearch_) {
    bool work = false;
    for (int32_t col = 0; col < map.W() && !work; ++col)
      work = map.IsPending(col, y_);
    if (work) {
      rowSearch_ = false;
    } else {
      ++y_;  // a row without work is passed over without a move
    }
    return;
  }
  x_ += direction_;
  if (x_ >= map.W()) {
    x_ = map.W() - 1;
    direction_ = -1;
    ++y_;
    rowSearch_ = true;
  } else if (x_ < 0) {
    x_ = 0;
    direction_ = 1;
    ++y_;
    rowSearch_ = true;
  }
}

NextDot PrinterOrder::EndOfTurn(const DotMap& map, SearchHost& host) {
  inTurn_ = false;
  // A pass that left dots behind (strikes taken back after a recovery, further back than the rows
  // the scan backs up) is followed by another one while the link holds.
  if (host.StillSelected() && (!host.Online() || !map.AnyPending())) return {NextDot::Kind::JobOver, {}};
  return {NextDot::Kind::TurnOver, {}};
}

}  // namespace lumark
