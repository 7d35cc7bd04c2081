#include "selection/NumberlessReturn.h"

#include <algorithm>

namespace lumark {

namespace {

// A machine back with its number may be slow to answer one pass, not two.
constexpr int32_t kPassesToBeSure = 2;

}  // namespace

void NumberlessReturn::Forget() {
  away_.reset();
  passesBackInARow_ = 0;
}

bool NumberlessReturn::Back(const BusSeen& seen) {
  if (!away_ || seen.devices < away_->devices) {
    away_ = seen;
    passesBackInARow_ = 0;
    return false;
  }
  if (seen.devices == away_->devices) {
    away_->withoutNumber = std::max(away_->withoutNumber, seen.withoutNumber);
    passesBackInARow_ = 0;
    return false;
  }
  if (seen.withoutNumber <= away_->withoutNumber) {
    passesBackInARow_ = 0;
    return false;
  }
  return ++passesBackInARow_ >= kPassesToBeSure;
}

}  // namespace lumark
