#pragma once

#include <cstdint>
#include <optional>

namespace lumark {

// Tells from the passes of a link search whether the lost machine came back switched off and on:
// numberless, since the program's number is the only thing that tells one machine from another.
// It is back when a pass sees more devices than while it was away and a numberless machine more
// than any pass saw then, twice in a row. A machine slow to answer one pass counts as neither: not
// when it is the one standing by while the lost machine is away (another pass then counts it), nor
// when it is the lost machine back with its number (the next pass finds it).
class NumberlessReturn {
 public:
  // What one pass saw of the bus: the devices there, and the machines that answered without a number.
  struct BusSeen {
    int32_t devices = 0;
    int32_t withoutNumber = 0;
  };

  // A new search: nothing seen yet.
  void Forget();
  // Weighs the pass just made; true once the lost machine is taken to be back without its number.
  bool Back(const BusSeen& seen);

 private:
  // The bus while the machine was away: the fewest devices, with the most numberless machines any
  // pass saw among that many.
  std::optional<BusSeen> away_;
  int32_t passesBackInARow_ = 0;
};

}  // namespace lumark
