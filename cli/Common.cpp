#include "cli/Commands.h"

namespace ploq::cli {

void parseWidthOption(std::string_view value, WidthTexts& widths) {
    const auto eq = value.find('=');
    const auto name = value.substr(0, eq);
    const auto field = FieldFromName(name);
    if (eq == std::string_view::npos || !field)
        throw UsageError("bad width '" + std::string(value) + "': expected FIELD=N with FIELD one of artist album year "
                         "genre comment duration bitrate filelength chanelmode samplerate encoder drive");
    widths[static_cast<std::size_t>(*field)] = std::string(value.substr(eq + 1));
}

const std::string& optionValue(const Args& args, std::size_t& i) {
    if (i + 1 >= args.size()) throw UsageError("option '" + args[i] + "' needs a value");
    return args[++i];
}

}  // namespace ploq::cli
