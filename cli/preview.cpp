#include <iostream>

#include "cli/Commands.h"
#include "listing/Sample.h"

namespace ploq::cli {

int runPreview(const Args& args) {
    std::string lineTemplate(DefaultTemplate);
    WidthTexts widths = DefaultWidthTexts();
    bool header = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-t" || a == "--template")
            lineTemplate = fromTerminal(optionValue(args, i));
        else if (a == "-w" || a == "--width")
            parseWidthOption(optionValue(args, i), widths);
        else if (a == "--header")
            header = true;
        else
            throw UsageError("unknown argument '" + a + "' for preview");
    }
    bool cut = false;
    const std::string line =
        header ? HeaderLine(lineTemplate, widths, &cut) : PreviewLine(lineTemplate, widths, &cut);
    if (cut) std::cerr << "ploqmaker-cli: " << kLineCutNote << '\n';
    std::cout << toStream(line, stdout) << '\n';
    return std::cout ? kExitOk : kExitError;
}

}  // namespace ploq::cli
