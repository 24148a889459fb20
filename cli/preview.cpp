#include "cli/Commands.h"

namespace ploq::cli {

int runPreview(const Args&) { return kExitError; }

}  // namespace ploq::cli
