// BIOS back-end selection and the high-level handler for software interrupts: served
// numbers run natively on the guest registers and memory; the rest go to the BIOS code
// through the SWI vector.
#pragma once

#include <cstdint>

namespace velmora {

inline constexpr int kBiosBackendLle = 0;  // recompiled (or interpreted) BIOS code
inline constexpr int kBiosBackendHle = 1;  // native services, BIOS code for the rest

extern int g_bios_backend_mode;

// Stores the mode; mode 1 installs bios_hle_swi as the runtime's SWI hook, others remove it.
void bios_set_backend_mode(int mode);
int bios_backend_mode();
const char* bios_backend_name(int mode);

// 1 when served (registers and memory updated, cycles charged), 0 when not served.
int bios_hle_swi(uint8_t number);

// The CPU state the BIOS leaves after its boot intro, with R15 = entry.
void bios_hle_boot_reset(uint32_t entry);

}  // namespace velmora
