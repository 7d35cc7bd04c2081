#pragma once

#include <cstdint>

namespace lumark {

// What the wire layer hands up: the layers above implement these, so that the link calls no job and
// no window of its own accord.

// The machine's word on the strikes of a job, as the message decoder reads it. The job implements it.
class StrikeEvents {
 public:
  // Whether a strike at this dot awaits its confirmation.
  virtual bool OnAccount(int32_t index) = 0;
  // The machine confirmed a strike at this dot (inside the map).
  virtual void Confirmed(int32_t index) = 0;
  // The machine threw away what went to the device from the byte after number `resyncFrom` on (a
  // resynchronisation, a processor failure).
  virtual void TakeBackDiscarded(int64_t resyncFrom) = 0;
  // The machine asked to resynchronise: what it confirms next is not yet to be trusted.
  virtual void Doubt() = 0;
  // The machine answered who it is (its number is in the state's echo).
  virtual void Identified() = 0;

 protected:
  ~StrikeEvents() = default;
};

// The link's moments that the program above it acts on. The main tick implements it.
class LinkEvents {
 public:
  // A write-out emptied the output buffer.
  virtual void WrittenOut() = 0;
  // The machine was resynchronised and has forgotten its reference data. When it is the job's
  // machine (a job runs and no link recovery is still asking the device who it is) it has also lost
  // the move to the job's target.
  virtual void Resynchronised(bool jobsMachine) = 0;

 protected:
  ~LinkEvents() = default;
};

}  // namespace lumark
