# Generated guest code at build time: gen_guest (tools/gen_guest) translates a code image
# into functions and a dispatch table, compiled as an object library.
#
# velmora_generated_set(NAME IMAGE <file> [BIOS] [FILES <n>] [DEPENDS <targets/files>...]
#                       [ARGS <gen_guest options>...])
#   makes the object library velmora_gen_<NAME> from <NAME>_functions_<k>.cpp (k < n) and
#   <NAME>_tables.cpp in this folder's build tree; the set lives in namespace
#   velmora::gen_<NAME> and describes itself as velmora::kGeneratedSet_<NAME>.
# velmora_generated_registry(<file> SETS <names>...)
#   writes <file>, the list kLinkedGeneratedSets of the named sets, for a program that links
#   them and installs one by image digest.

# Generated code relies on sibling calls to keep the host stack flat: optimise it in every
# build type. Its statements leave some locals unread (a carry no flag takes) and some
# labels unjumped-to; those are the form, not faults.
function(velmora_generated_compile_options target)
  target_compile_options(${target} PRIVATE -O2 -foptimize-sibling-calls -Wno-unused-but-set-variable
                                           -Wno-unused-variable -Wno-unused-label)
endfunction()

function(velmora_generated_set name)
  cmake_parse_arguments(G "BIOS" "IMAGE;FILES" "DEPENDS;ARGS" ${ARGN})
  if(NOT G_IMAGE)
    message(FATAL_ERROR "velmora_generated_set(${name}) needs IMAGE")
  endif()
  if(NOT G_FILES)
    set(G_FILES 1)
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated")
  file(MAKE_DIRECTORY "${out}")
  set(sources)
  math(EXPR last "${G_FILES} - 1")
  foreach(k RANGE ${last})
    list(APPEND sources "${out}/${name}_functions_${k}.cpp")
  endforeach()
  list(APPEND sources "${out}/${name}_tables.cpp")
  set(flags --name ${name} --out "${out}" --files ${G_FILES})
  if(G_BIOS)
    list(APPEND flags --bios)
  endif()
  add_custom_command(
    OUTPUT ${sources} "${out}/${name}_functions.h"
    COMMAND gen_guest "${G_IMAGE}" ${flags} ${G_ARGS}
    DEPENDS gen_guest "${G_IMAGE}" ${G_DEPENDS}
    COMMENT "Translating ${name} into generated guest code"
    VERBATIM)
  add_library(velmora_gen_${name} OBJECT ${sources})
  target_link_libraries(velmora_gen_${name} PUBLIC velmora_runtime)
  target_include_directories(velmora_gen_${name} PRIVATE "${out}")
  velmora_generated_compile_options(velmora_gen_${name})
endfunction()

function(velmora_generated_registry file)
  cmake_parse_arguments(R "" "" "SETS" ${ARGN})
  set(text "// Written by CMake (velmora_generated_registry): the generated sets linked here.\n")
  string(APPEND text "#include \"runtime/dispatch.h\"\n\nnamespace velmora {\n\n")
  foreach(set ${R_SETS})
    string(APPEND text "extern const GeneratedSet kGeneratedSet_${set};\n")
  endforeach()
  string(APPEND text "\nextern const GeneratedSet* const kLinkedGeneratedSets[];\n")
  string(APPEND text "const GeneratedSet* const kLinkedGeneratedSets[] = {\n")
  foreach(set ${R_SETS})
    string(APPEND text "    &kGeneratedSet_${set},\n")
  endforeach()
  string(APPEND text "    nullptr,\n};\n\n}  // namespace velmora\n")
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()
