/*
 * Each method returns at once, ignoring its arguments: no device is opened or closed, no list
 * changes.
 */
#include "link/MachineList.h"

#include "core/Program.h"

namespace lumark {

void MachineList::RefDev(uint8_t /*AutoConnect*/) {}

void MachineList::RefList_Click() {}

void MachineList::SellB_Click() {}

void MachineList::StanList_DblClick() {}

void MachineList::USB_Open(int32_t /*Nom*/) {}

void MachineList::USB_Close() {}

}  // namespace lumark
