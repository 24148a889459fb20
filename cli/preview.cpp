/*
 * Builds one line, a header or a preview, from a template and column widths and prints it to
 * standard output. The options are all read first, so their order matters only where one repeats
 * or overrides another. The text mode is then settled and set before the template is converted and
 * the line built.
 */
#include <iostream>
#include <optional>

#include "cli/Commands.h"
#include "listing/Sample.h"
#include "listing/Settings.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/SettingsPath.h"

namespace ploq::cli {

int runPreview(const Args& args) {
    std::string lineTemplate(DefaultTemplate);
    bool typedTemplate = false;
    WidthTexts widths = DefaultWidthTexts();
    bool header = false;
    std::optional<bool> unicode;
    std::optional<bool> modern;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            return printCommandUsage("preview");
        } else if (a == "--classic" || a == "--modern") {
            // An empty value means neither option was seen, so repeating one is accepted, while
            // --classic then --modern compares false with true and throws.
            if (modern && *modern != (a == "--modern"))
                throw UsageError("options '--classic' and '--modern' exclude each other");
            modern = a == "--modern";
        } else if (a == "-t" || a == "--template") {
            lineTemplate = optionValue(args, i);
            typedTemplate = true;
        } else if (a == "-w" || a == "--width") {
            parseWidthOption(optionValue(args, i), widths);
        } else if (a == "--header") {
            header = true;
        } else if (a == "--unicode" || a == "--no-unicode") {
            unicode = a == "--unicode";
        } else {
            throw UsageError("unknown argument '" + a + "' for preview");
        }
    }
    // Without --unicode or --no-unicode (or --classic, --modern) the settings decide, as for list.
    if (!unicode) unicode = modern ? *modern : LoadSettings(IniFile(SettingsFilePath()), Settings{}).unicode;
    SetUnicodeText(*unicode);
    // Only a template from the command line goes through the conversion; the built-in default is
    // used as it is.
    if (typedTemplate) lineTemplate = fromTerminal(lineTemplate);
    bool cut = false;
    const std::string line =
        header ? HeaderLine(lineTemplate, widths, &cut) : PreviewLine(lineTemplate, widths, &cut);
    if (cut) std::cerr << "ploqmaker-cli: " << kLineCutNote << '\n';
    std::cout << toStream(line, stdout) << '\n';
    // This sees only failures so far; main flushes and checks what is still buffered.
    return std::cout ? kExitOk : kExitError;
}

}  // namespace ploq::cli
