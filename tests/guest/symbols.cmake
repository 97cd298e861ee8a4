# Writes the symbol list of a guest program's ELF file (nm -n: "address type name" per line)
# beside its image, so tests can name code by label instead of by address.
#   cmake -DNM=<nm> -DELF=<elf> -DOUT=<file> -P symbols.cmake
execute_process(COMMAND "${NM}" -n "${ELF}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${ELF}")
endif()
