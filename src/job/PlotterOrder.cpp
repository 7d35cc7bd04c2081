#include "job/PlotterOrder.h"

namespace lumark {

namespace {

// A pending dot on the cursor's own row up to this far to either side comes first.
constexpr int32_t kNearbyReach = 5;

// The legs of the spiral search, in order: left, up, right, down.
constexpr int32_t kLegDx[] = {-1, 0, 1, 0};
constexpr int32_t kLegDy[] = {0, -1, 0, 1};

}  // namespace

NextDot PlotterOrder::Next(const DotMap& map, SearchHost& host) {
  if (!inTurn_) {
    inTurn_ = true;
    host.KeepAlive();
    host.TakeBackLostStrikes();
    switch (search_) {
      case Search::FirstDot:
        return FindFirstPending(map, host);
      case Search::Nearby:
        return LookNearby(map, host);
      case Search::Spiral:
        return Spiral(map, host);
    }
  }
  if (!lookAgain_) return EndOfTurn();
  lookAgain_ = false;
  // A dot that could not be struck because the link is down would be found again at once.
  if (host.Cancelled() || !host.Online()) return EndOfTurn();
  host.KeepAlive();
  return LookNearby(map, host);
}

NextDot PlotterOrder::FindFirstPending(const DotMap& map, SearchHost& host) {
  for (int32_t y = 0; y < map.H(); ++y) {
    for (int32_t x = 0; x < map.W(); ++x) {
      host.KeepAlive();
      if (map.IsPending(x, y)) {
        search_ = Search::Nearby;
        return Strike({x, y}, false);
      }
    }
  }
  inTurn_ = false;
  return {NextDot::Kind::JobOver, {}};
}

NextDot PlotterOrder::LookNearby(const DotMap& map, SearchHost& host) {
  const Dot c = host.Cursor();
  for (int32_t d = 0; d <= kNearbyReach; ++d) {
    if (c.x + d < map.W() && map.IsPending(c.x + d, c.y)) return Strike({c.x + d, c.y}, true);
    if (c.x - d >= 0 && map.IsPending(c.x - d, c.y)) return Strike({c.x - d, c.y}, true);
  }
  if (c.y + 1 < map.H() && map.IsPending(c.x, c.y + 1)) return Strike({c.x, c.y + 1}, true);
  if (c.y - 1 >= 0 && map.IsPending(c.x, c.y - 1)) return Strike({c.x, c.y - 1}, true);
  search_ = Search::Spiral;
  return EndOfTurn();
}

NextDot PlotterOrder::Spiral(const DotMap& map, SearchHost& host) {
  Dot at = host.Cursor();
  int32_t length = 1;
  for (int leg = 0;; ++leg) {
    const int direction = leg % 4;
    if (leg > 0 && (direction == 0 || direction == 2)) ++length;
    if (length > map.H() && length > map.W()) {
      // The spiral has grown past the map: the next turn scans the whole map.
      search_ = Search::FirstDot;
      return EndOfTurn();
    }
    for (int32_t step = 0; step < length; ++step) {
      host.KeepAliveBySending();
      if (map.IsPending(at.x, at.y)) {
        search_ = Search::Nearby;
        return Strike(at, false);
      }
      at.x += kLegDx[direction];
      at.y += kLegDy[direction];
    }
    if (host.Cancelled()) return EndOfTurn();
  }
}

NextDot PlotterOrder::Strike(Dot dot, bool lookAgain) {
  lookAgain_ = lookAgain;
  return {NextDot::Kind::Strike, dot};
}

NextDot PlotterOrder::EndOfTurn() {
  inTurn_ = false;
  return {NextDot::Kind::TurnOver, {}};
}

}  // namespace lumark
