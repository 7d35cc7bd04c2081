/*
 * The five click handlers have empty bodies, so they change no state whatever the index.
 */
#include "diagnostics/MachineTests.h"

#include "core/Program.h"

namespace lumark {

void MachineTests::GenTest_Click() {}

void MachineTests::TestMotors_Click(int16_t /*Index*/) {}

void MachineTests::TestTrans_Click(int16_t /*Index*/) {}

void MachineTests::Ydar_Click() {}

void MachineTests::generator_Click() {}

}  // namespace lumark
