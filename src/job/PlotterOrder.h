#pragma once

#include <optional>

#include "job/DotOrder.h"

namespace lumark {

// "Плоттер": from each dot the nearest pending one that a fixed search finds. First the first
// pending dot in reading order; from there, again and again, a pending dot on the same row within
// five dots (right before left at equal distance), else the dot directly below, else the one
// directly above; when there is none of these, a square spiral outward from the cursor, which gives
// up once it is larger than the map both ways, and the next turn starts from the first pending dot
// in reading order again.
class PlotterOrder final : public DotOrder {
 public:
  NextDot Next(const DotMap& map, SearchHost& host) override;

 private:
  enum class Search { FirstDot, Nearby, Spiral };

  NextDot FindFirstPending(const DotMap& map, SearchHost& host);
  NextDot LookNearby(const DotMap& map, SearchHost& host);
  NextDot Spiral(const DotMap& map, SearchHost& host);
  NextDot Strike(Dot dot, bool lookAgain);
  NextDot EndOfTurn();

  Search search_ = Search::FirstDot;
  bool inTurn_ = false;
  // The dot named last was found nearby: the turn goes on looking nearby once it is struck.
  bool lookAgain_ = false;
};

}  // namespace lumark
