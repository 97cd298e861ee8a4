#include "recompiler/overlay_source.h"

#include <unordered_set>

#include "recompiler/arm_codegen.h"
#include "recompiler/finder.h"
#include "recompiler/overlay_callbacks.h"

namespace armv4t {

namespace {

// Discovery budget outside the seed's own closure: the overlay needs one function only.
constexpr uint64_t kOverlayFinderBudget = 256;

const char kPrologue[] =
    "#include \"overlay_runtime_arm.h\"\n"
    "\n"
    "#ifdef _WIN32\n"
    "#define OVL_DLLEXPORT __declspec(dllexport)\n"
    "#else\n"
    "#define OVL_DLLEXPORT __attribute__((visibility(\"default\")))\n"
    "#endif\n"
    "#ifdef __cplusplus\n"
    "#define OVL_EXPORT extern \"C\" OVL_DLLEXPORT\n"
    "#else\n"
    "#define OVL_EXPORT OVL_DLLEXPORT\n"
    "#endif\n"
    "\n"
    "const GbaOverlayCallbacks* g_ovl = 0;\n";

// The finder's run from the one seed; the function found at pc in that mode, or null.
const FoundFunction* find_overlay_function(EmitContext& ctx, uint32_t pc, bool thumb) {
  FinderSeed seed;
  seed.pc = pc;
  seed.thumb = thumb ? 1 : 0;
  finder_add_seed(ctx, seed);
  finder_run(ctx, kOverlayFinderBudget);
  for (const FoundFunction& f : ctx.functions)
    if (f.start == pc && (f.thumb != 0) == thumb) return &f;
  return nullptr;
}

}  // namespace

uint32_t self_heal_overlay_function_end(uint32_t pc, bool thumb, const uint8_t* image, uint64_t length,
                                        uint32_t base) {
  EmitContext ctx = emit_context_init(image, length, base);
  const FoundFunction* found = find_overlay_function(ctx, pc, thumb);
  return found ? found->end : 0u;
}

std::string self_heal_emit_overlay_source(uint32_t pc, bool thumb, const uint8_t* image, uint64_t length,
                                          uint32_t base, uint32_t* end) {
  EmitContext ctx = emit_context_init(image, length, base);
  const FoundFunction* found = find_overlay_function(ctx, pc, thumb);
  if (!found) return {};
  if (end) *end = found->end;

  const KnownFunctions none;
  const std::unordered_set<uint64_t> mod_entry = {finder_key(pc, thumb ? 1 : 0)};
  std::string text;
  arm_codegen_appendf(text, "// AUTO-GENERATED Stage-2 self-heal overlay. Do not edit.\n");
  arm_codegen_appendf(text, "// function 0x%08X mode=%s end=0x%08X\n", pc, thumb ? "thumb" : "arm", found->end);
  text += kPrologue;
  arm_codegen_appendf(text, "OVL_EXPORT uint32_t overlay_abi(void) { return %uu; }\n", kOverlayAbi);
  text += "OVL_EXPORT void overlay_init(const GbaOverlayCallbacks* cb) { g_ovl = cb; }\n\n";
  arm_codegen_appendf(text, "OVL_EXPORT void func_%08X(void) {\n", pc);
  text += arm_codegen_emit_function(*found, image, length, base, none, &mod_entry);
  text += "}\n";
  return text;
}

}  // namespace armv4t
