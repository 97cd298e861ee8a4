// Where the binding stores find config.ini (see bind_paths.h).
#include "launcher/bindings/bind_paths.h"

#include "launcher/launcher_model.h"
#include "platform/platform.h"

std::string bind_config_path(const LauncherModel* model) {
  if (model->bindings.config_path[0]) return model->bindings.config_path;
  return platform::executable_folder() + "/config.ini";
}
