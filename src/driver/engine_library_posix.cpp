#include "driver/engine_library.h"
#include "sikou/sikou.h"

namespace driver {

// The loader has bound them already (-z now), or the program would not run.
bool bind_engine_library(EngineLibrary& library, std::string& /*error*/) {
  library = {sikou_ini, sikou, sikou_end};
  return true;
}

}  // namespace driver
