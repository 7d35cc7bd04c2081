#pragma once

#include "core/OperatorActions.h"

namespace lumark {

class MessageDecoder;
class MessageWindow;
struct State;

// The operation under way, and what an operator's action does during it (OperatorActions.h).
class RunningOperation {
 public:
  // What the situation is read from and refusals are told with.
  struct Parts {
    const State& state;
    const MessageDecoder& decoder;
    MessageWindow& message;
  };
  explicit RunningOperation(const Parts& parts) : p_(parts) {}

  // Marks an operation as under way for as long as it lives. One that begins inside another (a
  // load run by a tick inside a walk) is the one actions meet until it ends.
  class Scope {
   public:
    Scope(RunningOperation& running, Operation operation) : running_(running), outer_(running.operation_) {
      running_.operation_ = operation;
    }
    ~Scope() { running_.operation_ = outer_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RunningOperation& running_;
    Operation outer_;
  };
  [[nodiscard]] Scope Begin(Operation operation) { return Scope(*this, operation); }

  Situation Now() const;
  // What the action would do now; nothing is told.
  Decision Weigh(OperatorAction action) const { return lumark::Decide(Now(), action); }
  // What the action does now; a refusal is told to the operator with its message.
  Verdict Decide(OperatorAction action);

 private:
  Parts p_;
  Operation operation_ = Operation::None;
};

}  // namespace lumark
