/*
 * Keeps the choice of job order in the window model's option controls, where an order's numeric
 * value is its control's index.
 */
#include "settings/OrderChoice.h"

#include "core/WindowModel.h"

namespace lumark {

bool OrderSelected(const WindowModel& window, JobOrder order) {
  return window(ControlName::Sp, static_cast<int>(order)).value != 0;
}

void SelectOrder(WindowModel& window, JobOrder order) {
  for (const JobOrder each : kJobOrders)
    window(ControlName::Sp, static_cast<int>(each)).value = each == order ? 1 : 0;
}

}  // namespace lumark
