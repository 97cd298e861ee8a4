// The offline generator: a code image (a cartridge program or a BIOS) becomes a set of
// generated guest functions and its dispatch table. Discovery runs the function finder from
// the program entry (or the BIOS vectors), the IRQ handler the program installs, the
// finder's literal-pool seeding and the return points of calls; every found function is
// emitted by the C emitter; the table is checked against the dispatch-table rules before
// anything is written. A developer tool: nothing here ships in the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recompiler/finder.h"

namespace guest_generator {

struct GeneratorOptions {
  std::string name;         // the set's name: file stem and, with `wrap_namespace`, its namespace
  bool wrap_namespace = true;  // false: the product form (tables in namespace velmora itself)
  bool bios = false;        // BIOS region: rows below 0x4000 and resume rows for every instruction
  uint32_t base = 0x08000000;
  std::vector<armv4t::FinderSeed> seeds;  // empty: the base (ARM), or the eight BIOS vectors
  std::vector<armv4t::CodeCopyMapping> copies;
  std::vector<armv4t::ExcludedRange> excluded;
  bool literal_pointers = true;
  uint32_t files = 1;       // source files the functions are spread over (parallel compiles)
  bool direct_calls = true;  // branches and ARM calls to a function of the set name it directly
  std::string image_sha1;   // recorded in the set's description
};

struct GeneratedFunction {
  armv4t::FoundFunction found;  // extent, instruction set, resume labels
  std::string c_name;           // afunc_%08X or tfunc_%08X
};

struct GeneratedSet {
  std::vector<GeneratedFunction> functions;
  std::vector<std::string> skipped;  // one line per function left out, with the reason
  std::string declarations;          // <name>_functions.h
  std::vector<std::string> function_files;  // <name>_functions_<k>.cpp
  std::string tables;                // <name>_tables.cpp
  uint32_t rows = 0;
};

// The functions the finder finds from the options' seeds and from the extra seeds this
// generator adds (IRQ handler, call return points), iterated until no new seed appears.
// Empty extents and functions outside the set's region are left out (noted in `skipped`).
std::vector<GeneratedFunction> generator_discover(const std::vector<uint8_t>& image, const GeneratorOptions& options,
                                                  std::vector<std::string>* skipped);

// Discovery, emission and the checked table. False with `error` when the table breaks a rule.
bool generator_build(const std::vector<uint8_t>& image, const GeneratorOptions& options, GeneratedSet& out,
                     std::string& error);
// Emission alone, for the functions already in `out.functions`: the declarations, the function
// files and the checked table.
bool generator_emit(const std::vector<uint8_t>& image, const GeneratorOptions& options, GeneratedSet& out,
                    std::string& error);

// C++ identifier of a set name ("gba-tests/arm" -> "gba_tests_arm").
std::string generator_identifier(const std::string& name);

}  // namespace guest_generator
