// The model's own rule that every operation asks: whether the console reads discs.
#include "launcher/launcher_model.h"

bool model_is_disc_console(const LauncherModel* model) {
  return model && model->profile && model->profile->media_kind == kMediaDiscImages;
}
