#include <iostream>

#include "cli/Commands.h"

namespace ploq::cli {

int runInspect(const Args&) {
    std::cerr << "ploqmaker-cli: inspect is not available yet\n";
    return kExitError;
}

}  // namespace ploq::cli
