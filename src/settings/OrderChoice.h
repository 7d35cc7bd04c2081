#pragma once

#include "job/DotOrder.h"

namespace lumark {

class WindowModel;

// The option pair "Принтер" / "Плоттер": an order's option is the one at its value.
bool OrderSelected(const WindowModel& window, JobOrder order);
// Selects the option of `order` and clears the others.
void SelectOrder(WindowModel& window, JobOrder order);

}  // namespace lumark
