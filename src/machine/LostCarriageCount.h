#pragma once

namespace lumark {

class OutputBuffer;
class UsbDriver;
struct State;

// A machine that lost its carriage count (switched off and on, or its confirmations stopped fitting)
// is let go of: nothing more of what its bridge chip holds or the output queue waits with is carried
// out, its drives are switched off so that nothing holds the carriage in a count nobody knows, and
// the device is closed; no machine is selected then. Does nothing when the link is not online.
void LetGoOfLostCount(State& state, UsbDriver& usb, OutputBuffer& out);

}  // namespace lumark
