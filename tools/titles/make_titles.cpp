// Makes the program's ready titles and disc menus from their title-language text: each source
// file's statements are run in a fresh title, which is saved as a title file of the same name,
// laid out for a 4:3 screen or, with --wide, for a 16:9 one; with --roll each is a roll.
//
//   fw-make-titles [--wide] [--roll] OUTPUT-FOLDER SOURCE...

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/model/titler/titler.h"
#include "app/foundation/astring.h"
#include "platform/text/char_class.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"
#include "titler/control/control_module.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/model/kgen_doc.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/look_table.h"
#include "titler/model/title_archive.h"
#include "titler/render/renderer.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    int first = 1;
    const bool wide = argc > first && std::string(argv[first]) == "--wide";
    if (wide) ++first;
    const bool roll = argc > first && std::string(argv[first]) == "--roll";
    if (roll) ++first;
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: fw-make-titles [--wide] [--roll] OUTPUT-FOLDER SOURCE...\n");
        return 2;
    }
    const double aspect = wide ? 16.0 / 9.0 : 4.0 / 3.0;
    using namespace fw;
    // The statements of the sources use the title model's commands.
    titler::k_register_builtins();
    titler::InstallGeometryHandlers();
    titler::InstallModelCommands();
    titler::InstallLookHandler();
    titler::SetScreenBox(576, aspect);
    titler::SetOutputFrame(titler::SizeBox{720, 576, aspect});
    titler::SetRenderIdleSlice(0);
    const std::filesystem::path out(argv[first]);
    std::filesystem::create_directories(out);
    const std::string extension = text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true));
    // Nobody is there to close a message box: its text goes to the error output.
    SetMessageBoxAnswerer([](const MessageBoxRequest& request) -> std::optional<int> {
        std::fprintf(stderr, "fw-make-titles: %s\n", request.text.c_str());
        return IDOK;
    });
    Titler host;
    host.SetDisplayAspect(aspect);
    if (!host.Initialize()) {
        std::fprintf(stderr, "fw-make-titles: the titler cannot start\n");
        return 1;
    }
    int failed = 0;
    for (int i = first + 1; i < argc; ++i) {
        const std::filesystem::path source(argv[i]);
        std::ifstream in(source);
        std::stringstream text;
        text << in.rdbuf();
        host.Clear();
        std::string error;
        if (!in || !host.GetControl()->SetMacro(text.str())) {
            host.GetControl()->GetErrorString(&error);
            std::fprintf(stderr, "fw-make-titles: %s: %s\n", source.c_str(), error.c_str());
            ++failed;
            continue;
        }
        if (roll)
            if (titler::KGEN_DOC* document = titler::KiroModule::Get().PreviewDocument())
                document->SetEffectKind(titler::kEffectRoll);
        const std::string target = (out / (source.stem().string() + extension)).string();
        if (!host.SaveToFile(target, true)) {
            std::fprintf(stderr, "fw-make-titles: %s cannot be written\n", target.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}
