#include <iostream>

#include "cli/Commands.h"

namespace ploq::cli {

int runList(const Args&) {
    std::cerr << "ploqmaker-cli: list is not available yet\n";
    return kExitError;
}

}  // namespace ploq::cli
