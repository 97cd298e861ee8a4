// One line of text per decoded instruction, for the comments of emitted code: a compact
// register-number notation, never parsed back.
#pragma once

#include <cstdint>
#include <string>

#include "armv4t/decoder.h"

namespace armv4t {

std::string armv4t_disassemble(const DecodedInsn& insn);
const char* armv4t_mnemonic(uint16_t type);
void armv4t_disasm_operand2(std::string& out, const ShifterOperand& op);
void armv4t_disasm_register_list(std::string& out, uint16_t list);

}  // namespace armv4t
