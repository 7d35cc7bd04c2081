#pragma once

#include <cstdint>

namespace lumark {

class CommandSet;
class OutputBuffer;
class Platform;
class WindowModel;
struct State;

// Whether a move ends in a needle strike.
enum class Strike : uint8_t { No, Yes };

// A dot's tone is struck when it is a tone byte above 0; 0 is paper.
constexpr Strike StrikeFor(int32_t tone) {
  return tone > 0 && tone < 256 ? Strike::Yes : Strike::No;
}

// Carriage moves to dots, and the cursor cross over the sketch. A dot is 2 / Qualy machine units;
// on the sketch one pixel shows Qualy x Qualy dots.
class Carriage {
 public:
  // What the carriage and the cursor cross are moved with.
  struct Parts {
    State& state;
    WindowModel& window;
    Platform& platform;
    OutputBuffer& out;
    CommandSet& commands;
  };
  explicit Carriage(const Parts& parts) : p_(parts) {}

  // Moves cursor and carriage to the dot (Xp, Yp) and strikes there when asked. Does nothing at all
  // while the link is down or for a negative coordinate.
  void MoveTo(int32_t Xp, int32_t Yp, Strike strike);
  // Makes (Xp, Yp) the cursor and tells the machine its carriage stands there, without moving it.
  void SetPoint(int32_t Xp, int32_t Yp);
  // Places the four red arms of the cursor cross around the dot (X, Y) on the sketch.
  void DrawCur(int32_t X, int32_t Y);

 private:
  // The move to the target and, when asked, the strike behind it; false when a new stream began
  // while they were queued (what went of them went with the old one).
  bool QueueMoveAndStrike(Strike strike);
  // The move from the position last sent to the target: one axis, both, or none.
  void QueueMove();

  Parts p_;
};

}  // namespace lumark
