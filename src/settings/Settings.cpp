#include "settings/Settings.h"

#include "core/Program.h"

namespace lumark {

void Settings::Conf_load() {}

void Settings::Conf_save() {}

void Settings::Conf_enter() {}

void Settings::Appy_Click() {}

void Settings::DP_Click() {}

void Settings::WYZ_Change() {}

void Settings::WWZ_Change() {}

void Settings::WWD_Change(int16_t /*Index*/) {}

void Settings::WYZ_KeyDown(int16_t /*KeyCode*/, int16_t /*Shift*/) {}

void Settings::WWZ_KeyDown(int16_t /*KeyCode*/, int16_t /*Shift*/) {}

void Settings::WWD_KeyDown(int16_t /*Index*/, int16_t /*KeyCode*/, int16_t /*Shift*/) {}

}  // namespace lumark
